// A small C highlighter for the converted text: comments, keywords, names,
// numbers and punctuation, each a span with a class. It also finds every
// entry of every TrackN array, so that the player can mark the one sounding.
const TOKEN = /(\/\*[\s\S]*?(?:\*\/|$)|\/\/[^\n]*)|(#[^\n]*)|([A-Za-z_]\w*)|(0[xX][0-9A-Fa-f]+|\d+)|(\s+)|([^\w\s])/g;
const KEYWORDS = new Set(['const', 'char', 'int', 'unsigned', 'signed', 'short', 'long', 'static']);

// text: the converted text as a string (line ends as LF), or the next piece
// of it, cut at a line end, with the `state` the previous piece returned.
// Returns {fragment, entries, state}: entries maps an array number to its
// entries' spans.
export function highlightC(text, state = { entries: new Map(), array: null, pending: null }) {
  const fragment = document.createDocumentFragment();
  const entries = state.entries;
  let plain = '';
  let array = state.array;     // entries of the array whose braces are open
  let pending = state.pending; // the number of the TrackN just named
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
  return { fragment, entries, state: { entries, array, pending } };
}
