// Records what reaches the page: each click with its position, each key pressed.
window.clicks = [];
window.keys = [];
addEventListener('click', (e) => window.clicks.push({x: e.clientX, y: e.clientY, button: e.button}));
addEventListener('keydown', (e) => window.keys.push(e.key));
