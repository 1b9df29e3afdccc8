import React from "react";

interface ButtonProps {
  label: string;
  onClick(): void;
}

export function Button({ label, onClick }: ButtonProps) {
  return <button onClick={onClick}>{label}</button>;
}

export class Panel extends React.Component<{ title: string }> {
  render() {
    return <section>{this.props.title}</section>;
  }
}

type Theme = "light" | "dark";

const Icon = () => <span />;
