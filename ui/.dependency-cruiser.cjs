// The floors of the page, lowest first: app and elements (the model), then
// canvas, images (engines), boards, features, export. A module may import
// from its own floor and the floors below it, never from one above.
const floors = [["app", "elements"], ["canvas"], ["images"], ["boards"], ["features"], ["export"]];

const forbidden = floors.slice(0, -1).map((floor, level) => {
  const above = floors.slice(level + 1).flat();
  return {
    name: `no-import-above-${floor.join("-")}`,
    comment: `${floor.join(" and ")} may not import from ${above.join(", ")}`,
    severity: "error",
    from: { path: `^(${floor.join("|")})/` },
    to: { path: `^(${above.join("|")})/` },
  };
});

module.exports = {
  forbidden,
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^(node_modules|dist|e2e)" },
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".mjs"] },
  },
};
