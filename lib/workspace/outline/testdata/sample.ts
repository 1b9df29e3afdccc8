// Orders.
export interface Order {
  id: string;
  total(): number;
}

export type OrderId = string;

export enum Status {
  Open,
  Closed,
}

abstract class Repository<T> {
  abstract find(id: string): T | undefined;
  count(): number {
    return 0;
  }
}

export class Orders extends Repository<Order> {
  find(id: string): Order | undefined {
    return undefined;
  }
}

declare function external(x: number): void;

export function makeOrder(id: OrderId): Order {
  return { id, total: () => 0 };
}

const helper = (x: number) => x * 2;
