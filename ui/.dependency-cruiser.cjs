// The floors of the page, lowest first: app and elements (the model), then
// canvas, images (engines), boards, chrome (header, footer, onboarding),
// features, export, the cloud screens and the settings. A module may import
// from its own floor and the floors below it, never from one above.
const floors = [["app", "elements"], ["canvas"], ["images"], ["boards"], ["chrome"], ["features"], ["export"], ["cloud"], ["settings"]];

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

// The typed core clients (one per core domain) are the only modules that
// reach the command channel; tests may stub it.
forbidden.push({
  name: "transport-only-through-core-clients",
  comment: "only the clients in app/platform/core/ import the transport",
  severity: "error",
  from: { pathNot: ["^app/platform/core/", "\\.test\\.tsx?$"] },
  to: { path: "^app/platform/transport\\.ts$" },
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
