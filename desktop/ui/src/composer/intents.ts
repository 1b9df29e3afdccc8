// What a typed request asks for beyond a chat: a Word document or a starter project.
// JavaScript's \b and \w know only ASCII letters even with the u flag, so a whole word is
// one with no letter, digit or underscore of any script on either side.
import type { Starter } from "../bridge/records";
import type { WordIntent } from "../core/message";

const word = (w: string) => `(?<![\\p{L}\\p{N}_])(?:${w})(?![\\p{L}\\p{N}_])`;

const WORD_COMMAND = /^\/(?:word|ворд)$/iu;
const DOCUMENT_WORDS = new RegExp(`docx|${word("word")}|ворд|документ`, "iu");
const COMPARE = /^(?:сравни|сопоставь)\s/iu;
const EDIT = /^(?:отредактируй|открой|поправь)\s/iu;
const CREATE = new RegExp(
  `^(?:создай|сделай|подготовь|напиши)\\s+(?:(?:файл|документ)\\s+)?(?:${word("word")}|ворд|\\.?(?:docx))([\\s\\S]*)$`,
  "iu",
);

export function detect_word_intent(text: string): WordIntent | null {
  if (WORD_COMMAND.test(text)) return "create";
  if (COMPARE.test(text) && DOCUMENT_WORDS.test(text)) return "compare";
  if (EDIT.test(text) && DOCUMENT_WORDS.test(text)) return "edit";
  const created = CREATE.exec(text);
  if (created) return created[1].trim().length > 4 ? "draft" : "create";
  return null;
}

const STARTER_VERB = /^(?:сделай|создай|собери|разработай|напиши|начни|build|create|make)\s/iu;
const DJANGO = new RegExp(word("django|джанго"), "iu");
const GAME = new RegExp(`игр[ауые]|${word("game")}`, "iu");
const GODOT = new RegExp(word("godot|годот"), "iu");

export function detect_starter_intent(text: string): Starter | null {
  if (!STARTER_VERB.test(text)) return null;
  if (DJANGO.test(text)) return "django";
  if (GAME.test(text)) return GODOT.test(text) ? "godot" : "canvas";
  return null;
}
