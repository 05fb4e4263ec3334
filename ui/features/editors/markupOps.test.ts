import { describe, expect, it } from "vitest";
import { applyMarkup, markupActionForKey, type MarkupAction, type TextEdit } from "./markupOps";

// "[" and "]" mark the selection in these cases.
function edit(marked: string): TextEdit {
  const start = marked.indexOf("[");
  const end = marked.indexOf("]") - 1;
  return { text: marked.replace("[", "").replace("]", ""), start, end };
}
function show(e: TextEdit): string {
  return e.text.slice(0, e.start) + "[" + e.text.slice(e.start, e.end) + "]" + e.text.slice(e.end);
}

describe("markup operations", () => {
  it.each<[string, MarkupAction, string]>([
    ["a [word] b", "bold", "a **[word]** b"],
    ["a **[word]** b", "bold", "a [word] b"],
    ["a [**word**] b", "bold", "a [word] b"],
    ["[]", "bold", "**[]**"],
    ["(**[x]**)", "bold", "([x])"],
    ["a**[word]**b", "bold", "a****[word]****b"],
    ["some **bold[]**", "bold", "some **bold**[]"],
    ["some **bold[]** and", "bold", "some **bold**[] and"],
    ["a *it[]*", "italic", "a *it*[]"],
    ["a **bold[]**", "italic", "a **bold*[]***"],
    ["x[]** y", "bold", "x**[]**** y"],
    ["[word]", "italic", "*[word]*"],
    ["*[word]*", "italic", "[word]"],
    ["# Ti[]tle", "heading2", "## Ti[]tle"],
    ["## Ti[]tle", "heading2", "Ti[]tle"],
    ["##[] Title", "heading2", "[]Title"],
    ["one\ntw[]o", "heading1", "one\n# tw[]o"],
    ["one\n###   x[]", "heading1", "one\n# x[]"],
    ["* it[]em", "bulletList", "it[]em"],
    ["it[]em", "bulletList", "- it[]em"],
    ["a\n-  b[]\nc", "bulletList", "a\nb[]\nc"],
  ])("%j with %s gives %j", (input, action, expected) => {
    expect(show(applyMarkup(edit(input), action))).toBe(expected);
  });
});

describe("markup keys", () => {
  const key = (k: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}) => ({
    key: k,
    ctrlKey: mods.ctrl ?? false,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
  });
  it.each([
    [key("b", { ctrl: true }), false, "bold"],
    [key("I", { ctrl: true }), false, "italic"],
    [key("2", { ctrl: true }), false, "heading2"],
    [key("L", { ctrl: true, shift: true }), false, "bulletList"],
    [key("l", { ctrl: true }), false, null],
    [key("b", { ctrl: true, shift: true }), false, null],
    [key("b", { meta: true }), false, null],
    [key("b", { meta: true }), true, "bold"],
    [key("b", { ctrl: true }), true, null],
    [key("b"), false, null],
  ])("%j (mac %s) is %s", (event, mac, expected) => {
    expect(markupActionForKey(event, mac)).toBe(expected);
  });
});
