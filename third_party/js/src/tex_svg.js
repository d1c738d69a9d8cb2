// TeX to SVG text without a DOM, for an embedded JavaScript engine (no window, no timers).
// The bundle defines one global function: vexoTexToSvg(tex, display) gives the SVG markup of the
// formula, or throws an Error whose message is MathJax's own when the TeX does not parse.
import {mathjax} from 'mathjax-full/js/mathjax.js';
import {TeX} from 'mathjax-full/js/input/tex.js';
import {SVG} from 'mathjax-full/js/output/svg.js';
import {liteAdaptor} from 'mathjax-full/js/adaptors/liteAdaptor.js';
import {RegisterHTMLHandler} from 'mathjax-full/js/handlers/html.js';
import 'mathjax-full/js/input/tex/AllPackages.js';
import {vexoGlobal} from './global_this.js';

// Every package but those that load files (require, autoload), reach outside the formula (html:
// links, classes, styles), hide errors (noerrors, noundefined) or let one formula redefine
// commands for the formulas after it (newcommand): each formula then looks the same whatever
// came before it, as the kept images assume.
const packages = [
  'base', 'action', 'ams', 'amscd', 'bbox', 'boldsymbol', 'braket', 'cancel', 'cases', 'centernot',
  'color', 'colortbl', 'empheq', 'enclose', 'extpfeil', 'gensymb', 'mathtools', 'mhchem',
  'upgreek', 'unicode', 'verb', 'configmacros', 'textcomp', 'textmacros',
];

// Qt's engine walks every object layout it has made whenever an object that already serves as a
// prototype gains a property. MathJax's attribute lists are chains of prototypes (set, inherited,
// defaults, global) that it fills after linking them, for every node, so each node walked them all
// (nine tenths of a formula's time, growing with every formula typeset). The same chains, each
// link filled before it is linked: the defaults at once, an inherited value as a new link with the
// values before it. MmlNode reads the class from the module each time it makes a node.
const attributesModule = require('mathjax-full/js/core/MmlTree/Attributes.js');
const MathJaxAttributes = attributesModule.Attributes;
function LinkedWhenFilledAttributes(defaults, global) {
  this.global = global;
  this.defaults = Object.assign(Object.create(global), defaults);
  this.inherited = Object.create(this.defaults);
  this.attributes = Object.create(this.inherited);
}
LinkedWhenFilledAttributes.prototype = Object.create(MathJaxAttributes.prototype);
LinkedWhenFilledAttributes.prototype.constructor = LinkedWhenFilledAttributes;
LinkedWhenFilledAttributes.prototype.setInherited = function (name, value) {
  const inherited = Object.assign(Object.create(this.defaults), this.inherited);
  inherited[name] = value;
  Object.setPrototypeOf(this.attributes, inherited);
  this.inherited = inherited;
};
attributesModule.Attributes = LinkedWhenFilledAttributes;

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const tex = new TeX({
  packages,
  formatError(jax, error) {
    throw new Error(error.message);
  },
});
// Paths inline in each formula: every SVG stands alone.
const svg = new SVG({fontCache: 'none'});
const page = mathjax.document('', {InputJax: tex, OutputJax: svg});

vexoGlobal.vexoTexToSvg = function (source, display) {
  // Equation numbers start afresh in every formula.
  tex.parseOptions.tags.reset();
  const node = page.convert(String(source), {display: !!display, em: 16, ex: 8, containerWidth: 1280});
  return adaptor.innerHTML(node);
};
