import { describe, expect, it } from "vitest";
import { dropEventHandlerAttributes } from "./eventHandlerAttributes";

describe("dropping event-handler attributes before parsing", () => {
  it.each([
    ['<svg onload="x()" width="1">', '<svg  width="1">'],
    ["<svg ONLOAD='x()'/>", "<svg />"],
    ["<img src=x onerror=alert(1)>", "<img src=x >"],
    ['<img/onerror="a"src="y">', '<img/src="y">'],
    ['<rect xlink:onclick = "a" fill="red" />', '<rect  fill="red" />'],
    ['<a title="onload=1 > x" onfocus=b>', '<a title="onload=1 > x" >'],
    ['<g on="2">', '<g on="2">'],
    ["<text>a < b onload=c</text>", "<text>a < b onload=c</text>"],
    ["<!-- <svg onload=x> --><![CDATA[ <g onclick=y> ]]><?xml onload?>", "<!-- <svg onload=x> --><![CDATA[ <g onclick=y> ]]><?xml onload?>"],
    ['<svg onload="never closed', "<svg "],
  ])("%j becomes %j", (input, expected) => {
    expect(dropEventHandlerAttributes(input)).toBe(expected);
  });
});
