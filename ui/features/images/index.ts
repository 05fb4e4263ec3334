// The image crop editor: opened from an image's menu ("Crop…") over the
// board; arrange waits while it is open. Also hands the actions the picture
// reload of the image cache ("Reload Image").
import { registerBoardPageExtension } from "@/boards/page/extensions";
import { provideActionServices } from "@/features/actions/services";
import { blockArrangeWhile } from "@/features/arrange";
import { reloadImage } from "@/features/images/boardPageImages";
import { CropEditorOverlay } from "./CropEditorOverlay";
import { isCropEditorOpen, openCropEditor } from "./cropEditorStore";

registerBoardPageExtension({ id: "image-crop", Overlay: CropEditorOverlay });
blockArrangeWhile(isCropEditorOpen);
provideActionServices({ openCropEditor, reloadImage });

export { openCropEditor, closeCropEditor } from "./cropEditorStore";
export { ImageCropEditor } from "@/images/crop/ImageCropEditor";
export { CropAspectControls } from "@/images/crop/CropAspectControls";
export * from "@/images/crop/cropGeometry";
