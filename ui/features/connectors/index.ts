// Connectors: the connector tool on the board page, line-type switching and
// the style choices of the connector menu.
export { connectorsExtension } from "./extension";

export { switchConnectorLineType, lineTypePatch, initialControlPoint } from "./lineType";
export {
  CONNECTOR_ARROWS,
  CONNECTOR_DASH_STYLES,
  CONNECTOR_DEFAULTS,
  CONNECTOR_LINE_COLORS,
  CONNECTOR_THICKNESSES,
  DEFAULT_LINE_COLOR_SWATCH,
} from "./styles";
