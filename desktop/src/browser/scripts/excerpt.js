// The excerpt: the JSON text of [title, text], the title cut to 160 code units and the body's
// rendered text, trimmed, to 5000; cuts never split a surrogate pair.
(function () {
  'use strict';
  const cut = (text, limit) => {
    let end = Math.min(text.length, limit);
    if (end < text.length && /[\uD800-\uDBFF]/.test(text[end - 1]) && /[\uDC00-\uDFFF]/.test(text[end])) end -= 1;
    return text.slice(0, end).toWellFormed();
  };
  const text = document.body ? document.body.innerText.trim() : '';
  return JSON.stringify([cut(document.title, 160), cut(text, 5000)]);
})()
