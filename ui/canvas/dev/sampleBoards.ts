/** Fixed and generated boards for the canvas test page and benchmark. */
export function fixedBoardElements(): unknown[] {
  return [
    { id: "col-1", type: "column", x: -520, y: -260, width: 240, height: 420, rotation: 0, zIndex: 1, title: "Column", children: ["img-1"], padding: 16, titleFontSize: 18 },
    { id: "img-1", type: "image", x: -504, y: -200, width: 208, height: 140, rotation: 0, zIndex: 2, src: "missing.png", originalWidth: 416, originalHeight: 280, parentColumn: "col-1", title: "Reference" },
    { id: "note-1", type: "note", x: -200, y: -240, width: 260, height: 150, rotation: 0, zIndex: 3, title: "Idea", content: "A short note that wraps over a few lines of text." },
    { id: "todo-1", type: "todo", x: 120, y: -240, width: 260, height: 140, rotation: 0, zIndex: 4, title: "Tasks",
      items: [{ id: "t1", text: "Open item", completed: false }, { id: "t2", text: "Done item", completed: true }, { id: "t3", text: "Indented", completed: false, indent: 1 }] },
    { id: "sw-1", type: "swatch", x: -200, y: 0, width: 80, height: 80, rotation: 0, zIndex: 5, color: "#2c7a7b", title: "Teal" },
    { id: "sw-2", type: "swatch", x: -150, y: 40, width: 80, height: 80, rotation: 0, zIndex: 6, color: "#f2dd9d" },
    { id: "link-1", type: "link", x: 0, y: 0, width: 260, height: 90, rotation: 0, zIndex: 7, linkType: "url", url: "https://example.com/some/longer/path/here", label: "Example" },
    { id: "img-2", type: "image", x: 320, y: 10, width: 120, height: 90, rotation: 20, zIndex: 8, src: "", originalWidth: 120, originalHeight: 90, isPlaceholder: true },
    { id: "conn-1", type: "connector", x: 0, y: 0, width: 1, height: 1, rotation: 0, zIndex: 9,
      startEndpoint: { kind: "attached", elementId: "note-1", anchor: "right-center" },
      endEndpoint: { kind: "attached", elementId: "todo-1", anchor: "left-center" }, label: "next" },
  ];
}

/** A deterministic board of `count` mixed elements spread over a square. */
export function generatedBoardElements(count: number): unknown[] {
  let seed = 1;
  const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const side = Math.ceil(Math.sqrt(count)) * 160;
  const out: unknown[] = [];
  const kinds = ["note", "todo", "swatch", "image", "link", "note", "image", "swatch"];
  for (let i = 0; i < count; i++) {
    const kind = kinds[i % kinds.length]!;
    const base = { id: `e${i}`, x: rand() * side - side / 2, y: rand() * side - side / 2, width: 80 + rand() * 140, height: 60 + rand() * 100, rotation: 0, zIndex: i + 1 };
    switch (kind) {
      case "note": out.push({ ...base, type: "note", title: i % 3 ? "" : `Note ${i}`, content: "Some words to lay out on the note." }); break;
      case "todo": out.push({ ...base, type: "todo", items: [{ id: `i${i}a`, text: "First", completed: false }, { id: `i${i}b`, text: "Second", completed: true }] }); break;
      case "swatch": out.push({ ...base, type: "swatch", color: `#${Math.floor(rand() * 0xffffff).toString(16).padStart(6, "0")}` }); break;
      case "image": out.push({ ...base, type: "image", src: `img-${i % 16}`, originalWidth: 512, originalHeight: 512 }); break;
      default: out.push({ ...base, type: "link", linkType: "url", url: "https://example.com/", label: `Link ${i}` });
    }
  }
  return out;
}
