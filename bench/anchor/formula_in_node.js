// The anchor for BM_ChatFormulaRender/0: the same MathJax bundle typesetting the same new formulas
// in node. usage: node bench/anchor/formula_in_node.js build/js/tex_svg.js [FORMULAS]
'use strict';
const fs = require('fs');
const vm = require('vm');

const bundle = process.argv[2];
const count = Number(process.argv[3] || 100);
const context = vm.createContext({console});
vm.runInContext(fs.readFileSync(bundle, 'utf8'), context, {filename: bundle});
const texToSvg = context.vexoTexToSvg;
if (typeof texToSvg !== 'function')
    throw new Error('the bundle defines no vexoTexToSvg');
// Loading and the first formula are not counted, as in the benchmark.
texToSvg('x', false);
const started = process.hrtime.bigint();
for (let i = 1; i <= count; ++i) {
    const svg = texToSvg(`\\sum_{k=1}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}`, false);
    if (!String(svg).startsWith('<svg'))
        throw new Error('no SVG for formula ' + i);
}
const perFormulaMs = Number(process.hrtime.bigint() - started) / 1e6 / count;
console.log(`node: ${perFormulaMs.toFixed(2)} ms a new formula (${count} formulas)`);
