// The errors of reading a PureRef board; every message is shown to the user unchanged.

export class PureRefParseError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "PureRefParseError";
  }
}

export class UnsupportedPureRefVersionError extends PureRefParseError {
  constructor(readonly version: string) {
    super(
      `This board was saved by a PureRef version Plixta cannot read yet (file format "${version}"). ` +
        "Boards saved by PureRef 1.10, 1.11 and 2.1 can be imported.",
    );
    this.name = "UnsupportedPureRefVersionError";
  }
}

export const PARSE_MESSAGES = {
  endsEarly: "This PureRef file is damaged or incomplete: it ends before the board does.",
  outside: "This PureRef file is damaged: it points outside itself.",
  badText: "This PureRef file is damaged: a piece of text is malformed.",
  imageWithoutSize: "This PureRef file is damaged: an embedded image has no size.",
  tooDeep: "This PureRef file is damaged: its items nest too deeply.",
  noType: "This PureRef file is damaged: an item has no readable type.",
  overrun: "This PureRef file is damaged: an item overruns its record.",
  nestedImage: "This PureRef file is damaged: an image is nested in an item.",
  notPureRef: "This file is not a PureRef board.",
} as const;

export function unknownItemMessage(typeName: string): string {
  return `This PureRef board contains an item Plixta does not recognise ("${typeName}").`;
}
