/** A render scheduler driven by hand, for tests. */
import { createRenderScheduler } from "./scheduler";

export function createScheduler() {
  const frames = new Map<number, FrameRequestCallback>();
  let next = 1;
  let renders = 0;
  const scheduler = createRenderScheduler(
    () => renders++,
    (cb) => {
      frames.set(next, cb);
      return next++;
    },
    (id) => frames.delete(id),
  );
  return {
    scheduler,
    renders: () => renders,
    pendingFrames: () => frames.size,
    runFrame() {
      const [id, cb] = frames.entries().next().value!;
      frames.delete(id);
      cb(0);
    },
  };
}
