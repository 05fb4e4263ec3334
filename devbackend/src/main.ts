// Starts the backend and prints one JSON line with what a client needs:
// {"url", "anonKey", "serviceKey", "controlSecret", "objectHost", "engine", "pid"}.
import { loadSettings } from './config.ts';
import { openEngine } from './engine.ts';
import { startBackend } from './server.ts';

function readPort(argv: string[]): number {
  const i = argv.indexOf('--port');
  if (i < 0) return 0;
  const v = Number(argv[i + 1]);
  if (!Number.isInteger(v) || v < 0 || v > 65535) throw new Error('--port takes a port number (0 picks a free one)');
  return v;
}

async function main(): Promise<void> {
  const settings = loadSettings(readPort(process.argv.slice(2)));
  const engine = await openEngine(settings.databaseUrl);
  const backend = await startBackend(settings, engine);
  const url = `http://127.0.0.1:${settings.port}`;
  process.stdout.write(
    JSON.stringify({
      url,
      anonKey: settings.anonKey,
      serviceKey: settings.serviceKey,
      controlSecret: settings.controlSecret,
      objectHost: `${settings.objectHost}:${settings.port}`,
      engine: engine.kind,
      pid: process.pid,
    }) + '\n',
  );
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    backend.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((e) => {
  process.stderr.write(`devbackend failed to start: ${(e as Error).message}\n`);
  process.exit(1);
});
