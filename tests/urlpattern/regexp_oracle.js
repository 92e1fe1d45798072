// Reads one JSON case a line ({"re", "flags", "input"}) and prints, a line each, the capture
// groups the JavaScript regular expression gives (null for no match, null for an undefined group).
const lines = require('fs').readFileSync(0, 'utf8').split('\n').filter(l => l.length > 0);
for (const line of lines) {
  const c = JSON.parse(line);
  const m = new RegExp(c.re, c.flags).exec(c.input);
  console.log(JSON.stringify(m ? m.slice(1).map(g => (g === undefined ? null : g)) : null));
}
