// The page reader: a function of the address the window reports. Answers "" while the
// document is not that address or still loading, else the JSON text of {title, text, links}:
// the first 24 visible same-origin links, each once per label and address.
(function (address) {
  'use strict';
  // At most `limit` code units, never ending inside a surrogate pair, no lone surrogate left:
  // the back end's strict reader refuses the "\ud83d" that JSON.stringify would write for one.
  const cut = (text, limit) => {
    let end = Math.min(text.length, limit);
    if (end < text.length && /[\uD800-\uDBFF]/.test(text[end - 1]) && /[\uDC00-\uDFFF]/.test(text[end])) end -= 1;
    return text.slice(0, end).toWellFormed();
  };
  if (location.href !== address || !document.body || document.readyState === 'loading') return '';
  const links = [];
  const taken = new Set();
  for (const link of document.querySelectorAll('a[href]:not([download])')) {
    if (link.getClientRects().length === 0 || getComputedStyle(link).visibility !== 'visible') continue;
    if (link.closest('[inert]')) continue;
    const aria = link.getAttribute('aria-label');
    const label = (aria ? aria : link.innerText || '').replace(/\s+/g, ' ').trim().toWellFormed();
    if (label === '' || label.length > 120 || link.href.length > 1400) continue;
    let target;
    try {
      target = new URL(link.href);
    } catch {
      continue;
    }
    if (target.protocol !== 'http:' && target.protocol !== 'https:') continue;
    if (target.origin !== location.origin || target.username !== '' || target.password !== '') continue;
    const key = label + '\n' + target.href;
    if (taken.has(key)) continue;
    taken.add(key);
    links.push({label, address: target.href});
    if (links.length === 24) break;
  }
  return JSON.stringify({
    title: cut(document.title, 160),
    text: cut(document.body.innerText.trim(), 4000),
    links,
  });
})
