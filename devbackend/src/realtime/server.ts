// Realtime: placeholder until the websocket protocol lands; refuses upgrades.
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import type { Engine } from '../engine.ts';
import type { Settings } from '../config.ts';

export class Realtime {
  constructor(
    private readonly engine: Engine,
    private readonly settings: Settings,
  ) {}
  async start(): Promise<void> {}
  async flush(): Promise<void> {}
  reset(): void {}
  close(): void {}
  upgrade(_req: IncomingMessage, socket: Duplex, _head: Buffer): void {
    void this.engine;
    void this.settings;
    socket.destroy();
  }
}
