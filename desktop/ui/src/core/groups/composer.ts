// Composer group: the text, the request settings, the model catalogue and the web-search
// quote. The catalogue is asked for whenever the page becomes signed in (or on "Загрузить
// снова"); the quote whenever a setting it depends on changes. Each answer counts only for
// what it was asked for: a newer request or a sign-out drops it.
import { useState } from "react";
import { call } from "../../bridge/commands";
import { native } from "../../bridge/native";
import type { ModelChoice, Role, SearchQuote } from "../../bridge/records";
import type { WorkMode } from "../message";
import { useCancellableEffect } from "../lifetime";

export type CatalogueState = "idle" | "loading" | "ready" | "failed";

const quoteKey = (role: Role, model: string, webSearch: boolean) => JSON.stringify([role, model, webSearch]);

export function useComposerState(signedIn: boolean) {
  const [text, setText] = useState("");
  const [workMode, setWorkMode] = useState<WorkMode>("auto");
  const [role, setRole] = useState<Role>("coder");
  const [model, setModel] = useState("");
  const [catalogue, setCatalogue] = useState<ModelChoice[]>([]);
  const [catalogueState, setCatalogueState] = useState<CatalogueState>("idle");
  const [reloads, setReloads] = useState(0);
  const [webSearch, setWebSearch] = useState(false);
  const [quote, setQuote] = useState<{ key: string; value: SearchQuote } | null>(null);

  useCancellableEffect(
    (current) => {
      if (!native || !signedIn) return;
      setCatalogueState("loading");
      call("model_choices").then(
        (choices) => {
          if (!current()) return;
          setCatalogue(choices);
          setModel((chosen) => (choices.some((choice) => choice.code === chosen) ? chosen : ""));
          setCatalogueState("ready");
        },
        () => {
          if (!current()) return;
          setModel("");
          setCatalogueState("failed");
        },
      );
    },
    [signedIn, reloads],
  );

  const quoted = workMode === "auto" || workMode === "chat";
  const key = quoteKey(role, model, webSearch);
  useCancellableEffect(
    (current) => {
      if (!native || !signedIn || !quoted) return;
      call("search_quote", { role, model: model || null, webSearch }).then(
        (value) => {
          if (current()) setQuote({ key, value });
        },
        () => {},
      );
    },
    [signedIn, quoted, key, role, model, webSearch],
  );

  // A quote counts only while it answers the current settings.
  const currentQuote = quote?.key === key ? quote.value : null;

  // What a sign-out forgets.
  const forget = () => {
    setWebSearch(false);
    setQuote(null);
    setModel("");
    setCatalogue([]);
    setCatalogueState("idle");
  };

  return {
    text,
    setText,
    workMode,
    setWorkMode,
    role,
    setRole,
    model,
    setModel,
    catalogue,
    catalogueState,
    reloadCatalogue: () => setReloads((n) => n + 1),
    webSearch,
    setWebSearch,
    quote: currentQuote,
    forget,
  };
}

export type ComposerState = ReturnType<typeof useComposerState>;
