// Image import: the upload step and the ways pictures reach it.
export { isSupportedImageFile, ACCEPTED_IMAGE_TYPES, MAX_IMAGE_BYTES, IMAGE_DIALOG_EXTENSIONS } from "./fileTypes";
export { importImageFiles, importDroppedFiles, importDroppedPageFiles, pickAndImportImages, installImageImport, activeImageImport, type FileDialog } from "./session";
export { uploadImageFiles, warnViewOnly, type ImportContext, type PathFile } from "./importPaths";
export { createImageUploader, type ImageUploader, type UploaderStore } from "./uploader";
export { createImageBackend, type ImageBackend } from "./imageBackend";
export { computeInitialImageSize } from "./initialSize";
export { validateImageUrl, type UrlCheck } from "./validateImageUrl";
export { sanitizeSvgBlob, sanitizeSvgMarkup } from "./svgSanitize";
export { createBatchImportNotifier, summarizeBatchImport } from "./batchNotifier";
export { startBatchFit } from "./batchFit";
export * from "./errors";
