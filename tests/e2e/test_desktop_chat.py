"""A chat from the page of the real desktop program: the answer's text arrives on one page
channel while it streams, the web sources on the other, and the command answers the whole."""
import json
import time

import pytest

from fake_cloud import answer_events
from veltra import veltra_on_cloud

KEY = "orv_" + "P" * 43


@pytest.fixture(scope="module")
def app(cloud, tmp_path_factory):
    with veltra_on_cloud(cloud, tmp_path_factory.mktemp("veltra-chat"), KEY) as veltra:
        yield veltra


def streamed_text(automation, channel, text, timeout=30):
    """The stream channel's messages joined, once they add up to `text` (or time runs out)."""
    deadline = time.monotonic() + timeout
    while "".join(automation.channels[channel]) != text and time.monotonic() < deadline:
        automation._pump()
    return "".join(automation.channels[channel])


def test_a_web_search_answer_reaches_the_page_on_its_two_channels(app, cloud):
    kept = {"title": "Пример «новостей»", "url": "https://example.org/a?b=1", "domain": "example.org"}
    dropped = {"title": "x", "url": "ftp://example.org/x", "domain": "example.org"}
    cloud.reply("POST", "/chat", events=answer_events("Вот что нашлось в сети сегодня", sources=[kept, dropped]),
                chunk_size=16, delay=0.02)
    a = app.automation
    stream, found = a.channel(), a.channel()
    answer = a.invoke("ask", {"messages": [{"role": "user", "content": "Что нового?"}], "role": "fast",
                              "model": None, "searchQuery": "  новости  ",
                              "sources": {"$channel": found}, "stream": {"$channel": stream}})
    assert answer["text"] == "Вот что нашлось в сети сегодня"
    assert list(answer) == ["text", "sources", "usage", "truncated"]
    (listed,) = a.messages(found, 1)
    assert json.dumps(listed, ensure_ascii=False, separators=(",", ":")) == (
        '[{"title":"Пример «новостей»","url":"https://example.org/a?b=1","domain":"example.org"}]')
    assert answer["sources"] == listed
    assert streamed_text(a, stream, answer["text"]) == answer["text"]

    sent = [r for r in cloud.requests if r.path == "/api/v1/cli/chat"][-1]  # the page asks for more itself
    assert sent.json() == {"messages": [{"content": "Что нового?", "role": "user"}],
                           "search_query": "новости", "web_search": True}
    assert dict(sent.headers)["Authorization"] == "Bearer " + KEY


def test_a_refusal_is_the_commands_error(app, cloud):
    a = app.automation
    reply = a.call("ask", {"messages": [], "role": "coder", "model": "m",
                           "sources": {"$channel": a.channel()}, "stream": {"$channel": a.channel()}})
    assert reply["error"] == "Проверьте количество сообщений"


def test_ten_million_letters_are_read_whole_and_refused_by_the_size_rule(app):
    # The page builds the message itself; the secret guard reads it to the end.
    refusal = app.automation.eval(
        "const Channel = window.__ORVANE__.Channel;"
        "try { await window.__ORVANE__.invoke('ask', {messages: [{role: 'user', content: 'a'.repeat(10000000)}],"
        " role: 'coder', model: null, searchQuery: null, sources: new Channel(), stream: new Channel()});"
        " return 'answered'; } catch (error) { return error; }")
    assert refusal == "Этот запрос больше 1 МБ. Сократите текст или вложения"
