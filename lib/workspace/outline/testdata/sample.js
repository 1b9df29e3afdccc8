// Cart helpers.
const TAX = 0.2;

function total(items) {
  return items.reduce((sum, item) => sum + item.price, 0);
}

class Cart {
  constructor() {
    this.items = [];
  }

  add(item) {
    this.items.push(item);
  }

  static empty() {
    return new Cart();
  }
}

const arrow = () => 1;

export default function render(cart) {
  function row(item) {
    return `<li>${item.name}</li>`;
  }
  return cart.items.map(row);
}

const Anonymous = class {
  method() {}
};
