// A small C highlighter for the converted text: comments, keywords, names,
// numbers and punctuation, each a span with a class. It also finds every
// entry of every TrackN array, so that the player can mark the one sounding.
const TOKEN = /(\/\*[\s\S]*?(?:\*\/|$)|\/\/[^\n]*)|(#[^\n]*)|([A-Za-z_]\w*)|(0[xX][0-9A-Fa-f]+|\d+)|(\s+)|([^\w\s])/g;
const KEYWORDS = new Set(['const', 'char', 'int', 'unsigned', 'signed', 'short', 'long', 'static']);

// text: the converted text as a string (line ends as LF). Returns
// {fragment, entries}: entries maps an array number to its entries' spans.
export function highlightC(text) {
  const fragment = document.createDocumentFragment();
  const entries = new Map();
  let plain = '';
  let array = null;   // entries of the array whose braces are open
  let pending = null; // the number of the TrackN just named
  const flush = () => {
    if (plain)
      fragment.append(plain);
    plain = '';
  };
  const span = (cls, s) => {
    flush();
    const e = document.createElement('span');
    e.className = cls;
    e.textContent = s;
    fragment.append(e);
    return e;
  };
  for (const m of text.matchAll(TOKEN)) {
    const [s, comment, preprocessor, word, number, space] = m;
    if (comment)
      span('c-comment', s);
    else if (preprocessor)
      span('c-preprocessor', s);
    else if (word) {
      if (KEYWORDS.has(word))
        span('c-keyword', s);
      else {
        const track = /^Track(\d+)$/.exec(word);
        if (track && !array)
          pending = Number(track[1]);
        span('c-name', s);
      }
    } else if (number) {
      const e = span('c-number', s);
      if (array)
        array.push(e);
    } else if (space)
      plain += s;
    else {
      if (s === '{' && pending !== null) {
        array = [];
        entries.set(pending, array);
      } else if (s === '}') {
        array = null;
        pending = null;
      } else if (s === ';')
        pending = null;
      if (s === ',')
        plain += s; // most of the text: no span of its own
      else
        span('c-punct', s);
    }
  }
  flush();
  return { fragment, entries };
}
