// The board steps behind the two first-run choices (the welcome screen and
// the empty sidebar's sample offer): build or reuse the sample board, create,
// open and delete boards, and record the welcome as completed.
import type { WelcomeActionDeps } from "@/app/hooks/useWelcomeActions";
import type { ImageStorageAdapter } from "@/app/platform/adapters/types";
import { onboarding } from "@/app/onboarding/onboardingStore";
import { createImageBackend } from "@/images/import/imageBackend";
import { boards, storageService } from "../runtime";
import { boardStore } from "../store/boardStore";

export function welcomeBoardSteps(imageStorage: ImageStorageAdapter): WelcomeActionDeps {
  const imageBackend = createImageBackend(imageStorage);
  return {
    buildSampleBoard: async () => {
      // The sample board's content is needed only when it is made.
      const { createSampleBoard } = await import("./sampleBoard");
      const result = await createSampleBoard({
        createBoard: (name) => boards.createNewBoard(name, { isSampleBoard: true }),
        saveBoard: (data) => storageService.saveBoard(data),
        imageBackend,
        listBoards: () => storageService.listBoards(),
        countBoardElements: async (id) => (await storageService.getBoard(id)).elements.length,
        existingSampleBoardId: onboarding().store.getState().state.sampleBoardId ?? null,
      });
      return { board: result.board, failedImages: result.failedCount };
    },
    // The welcome tells a failed opening in its own dialog, so the opening itself stays quiet.
    openBoard: (id) => boards.loadBoardData(id, true, { notify: false }),
    resetViewport: () => boardStore.actions.resetViewport(),
    createBoard: (name) => boards.createNewBoard(name),
    deleteBoard: (id) => boards.deleteBoardById(id),
    markWelcomeCompleted: (id) => onboarding().actions.completeWelcome(id),
  };
}
