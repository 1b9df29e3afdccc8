// Presses the one enabled, laid-out button of type "button" whose name (aria-label, else its
// rendered text, trimmed) is exactly `label`, on the page at `address`. Answers whether it did.
(function (address, label) {
  'use strict';
  if (location.href !== address) return false;
  const matching = [];
  for (const button of document.querySelectorAll('button[type]')) {
    if (button.type !== 'button' || button.disabled || button.closest('[inert]')) continue;
    if (button.getClientRects().length === 0) continue;
    const aria = button.getAttribute('aria-label');
    const name = (aria ? aria : button.innerText || '').trim();
    if (name === label) matching.push(button);
  }
  if (matching.length !== 1) return false;
  matching[0].click();
  return true;
})
