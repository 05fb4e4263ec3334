/**
 * Coalesces render requests into animation frames: at most one pending
 * frame plus one follow-up when a request arrives while a frame is pending.
 */
export interface RenderScheduler {
  request(): void;
  cancel(): void;
}

export function createRenderScheduler(
  render: () => void,
  raf: (cb: FrameRequestCallback) => number = (cb) => requestAnimationFrame(cb),
  caf: (id: number) => void = (id) => cancelAnimationFrame(id),
): RenderScheduler {
  let pending: number | null = null;
  let again = false;
  const fire = () => {
    pending = null;
    const wasAgain = again;
    again = false;
    render();
    if (wasAgain && pending === null) pending = raf(fire);
  };
  return {
    request() {
      if (pending === null) pending = raf(fire);
      else again = true;
    },
    cancel() {
      if (pending !== null) caf(pending);
      pending = null;
      again = false;
    },
  };
}
