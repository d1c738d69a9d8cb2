// Qt's JavaScript engine (6.4) has no globalThis; a sloppy function's own `this` is the global object.
export const vexoGlobal = typeof globalThis !== 'undefined' ? globalThis : (function () { return this; })();
