// How the realtime connection is doing: the last status the realtime client
// reported, row-change events received and dropped per table, reconnects,
// and the newest delays between an event's commit and its arrival. The
// footer's pill shows the status; a reporter takes snapshots and resets.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";

export type RealtimeStatus = "unknown" | "connected" | "disconnected" | "error";
export type RealtimeTable = "boards" | "elements";

const MAX_LATENCY_SAMPLES = 100;

export interface RealtimeHealthState {
  status: RealtimeStatus;
  eventsReceived: Record<RealtimeTable, number>;
  eventsDropped: Record<RealtimeTable, number>;
  reconnects: number;
  hasConnectedOnce: boolean;
  latencySamples: readonly number[];
}

export interface RealtimeHealthSnapshot {
  status: RealtimeStatus;
  eventsReceived: Record<RealtimeTable, number>;
  eventsDropped: Record<RealtimeTable, number>;
  reconnects: number;
  medianLatencyMs: number | null;
  latencySampleCount: number;
}

const zero = (): Record<RealtimeTable, number> => ({ boards: 0, elements: 0 });

function median(samples: readonly number[]): number | null {
  if (samples.length === 0) return null;
  const sorted = [...samples].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

export function createRealtimeHealth(now: () => number = Date.now) {
  const store: StoreApi<RealtimeHealthState> = createStore<RealtimeHealthState>(() => ({
    status: "unknown",
    eventsReceived: zero(),
    eventsDropped: zero(),
    reconnects: 0,
    hasConnectedOnce: false,
    latencySamples: [],
  }));
  const get = () => store.getState();
  return {
    store,
    recordStatus(status: Exclude<RealtimeStatus, "unknown">) {
      const current = get();
      const reconnected = status === "connected" && current.status !== "connected" && current.hasConnectedOnce;
      store.setState({
        status,
        reconnects: current.reconnects + (reconnected ? 1 : 0),
        hasConnectedOnce: current.hasConnectedOnce || status === "connected",
      });
    },
    recordEvent(event: { table: RealtimeTable; type?: string; commitTimestamp?: string | null }) {
      const current = get();
      const eventsReceived = { ...current.eventsReceived, [event.table]: current.eventsReceived[event.table] + 1 };
      const committed = event.commitTimestamp ? Date.parse(event.commitTimestamp) : Number.NaN;
      if (Number.isNaN(committed)) return store.setState({ eventsReceived });
      const latencySamples = [...current.latencySamples, Math.max(0, now() - committed)].slice(-MAX_LATENCY_SAMPLES);
      store.setState({ eventsReceived, latencySamples });
    },
    recordDropped(table: RealtimeTable) {
      const current = get();
      store.setState({ eventsDropped: { ...current.eventsDropped, [table]: current.eventsDropped[table] + 1 } });
    },
    snapshot(): RealtimeHealthSnapshot {
      const s = get();
      return {
        status: s.status,
        eventsReceived: { ...s.eventsReceived },
        eventsDropped: { ...s.eventsDropped },
        reconnects: s.reconnects,
        medianLatencyMs: median(s.latencySamples),
        latencySampleCount: s.latencySamples.length,
      };
    },
    reset() {
      store.setState({ eventsReceived: zero(), eventsDropped: zero(), reconnects: 0, latencySamples: [] });
    },
  };
}

export type RealtimeHealth = ReturnType<typeof createRealtimeHealth>;

let pageHealth: RealtimeHealth | null = null;
/** The page's realtime health, created on first use. */
export function realtimeHealth(): RealtimeHealth {
  pageHealth ??= createRealtimeHealth();
  return pageHealth;
}

export function useRealtimeStatus(): RealtimeStatus {
  return useStore(realtimeHealth().store, (s) => s.status);
}
