// Account group: the account, the pending device sign-in and its busy flag; the quota chip.
import { useCallback, useRef, useState } from "react";
import { call } from "../../bridge/commands";
import { native } from "../../bridge/native";
import type { Account, LoginStart } from "../../bridge/records";
import { attempt, useAction, useCancellableEffect } from "../lifetime";

export function dailyLimit(account: Account | null): number | null {
  const limit = account?.limits?.daily_requests;
  return typeof limit === "number" && limit > 0 ? limit : null;
}

export function quotaReached(account: Account | null): boolean {
  const limit = dailyLimit(account);
  const used = account?.daily_requests_used;
  return limit !== null && typeof used === "number" && used >= limit;
}

export interface QuotaChip {
  text: string;
  reached: boolean;
}

// Null when there is no daily limit to show.
export function quotaChip(account: Account | null): QuotaChip | null {
  const limit = dailyLimit(account);
  if (limit === null) return null;
  const used = account?.daily_requests_used;
  const text =
    typeof used === "number" ? `Сегодня ${Math.min(used, limit)} из ${limit}` : `До ${limit} запросов в сутки`;
  return { text, reached: quotaReached(account) };
}

// What a failed refresh leaves: the account, with today's count unknown.
export function withoutDailyCount(account: Account): Account {
  return { ...account, daily_requests_used: null };
}

export interface AccountState {
  account: Account | null;
  pending: LoginStart | null;
  busy: boolean;
  signIn(): void;
  signOut(): void;
  refresh(): void;
  setAccount(account: Account | null): void;
}

// `showError` puts a failure into the error notice (empty text clears it); `forget` runs
// after a successful sign-out and clears what the other groups keep for the signed-in user.
export function useAccountState(showError: (text: string) => void, forget: () => void): AccountState {
  const [account, setAccountState] = useState<Account | null>(null);
  const [pending, setPending] = useState<LoginStart | null>(null);
  const signedIn = useRef(false);
  // Counts sign-outs: a refresh that started before one answers for an account that is gone.
  const signOuts = useRef(0);
  const action = useAction({ failed: showError });

  const setAccount = useCallback((value: Account | null) => {
    signedIn.current = value !== null;
    setAccountState(value);
  }, []);

  const signIn = () => void action.run(() => call("connect"), setPending, { start: () => showError("") });

  // Polls while a sign-in is pending; the back end may lengthen each wait.
  useCancellableEffect(
    (current) => {
      if (!pending) return;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const poll = () =>
        void attempt(
          () => call("poll_login"),
          (answer) => {
            if (answer.state === "ready") {
              setAccount(answer.account);
              setPending(null);
            } else {
              timer = setTimeout(poll, answer.interval * 1000);
            }
          },
          {
            current,
            failed: (text) => {
              showError(text);
              setPending(null);
            },
          },
        );
      timer = setTimeout(poll, pending.interval * 1000);
      return () => clearTimeout(timer);
    },
    [pending, setAccount, showError],
  );

  const signOut = () =>
    void action.run(
      () => call("logout"),
      () => {
        signOuts.current += 1;
        setAccount(null);
        forget();
      },
      { start: () => showError("") },
    );

  const refresh = useCallback(() => {
    if (!native) return;
    const epoch = signOuts.current;
    void attempt(() => call("account"), setAccount, {
      current: () => signedIn.current && signOuts.current === epoch,
      failed: () => setAccountState((old) => (old ? withoutDailyCount(old) : old)),
    });
  }, [setAccount]);

  return {
    account,
    pending,
    busy: action.busy,
    signIn,
    signOut,
    refresh,
    setAccount,
  };
}
