"""Web sites for the preview browser's tests, on 127.0.0.1 over HTTP and HTTPS (its
certificate signed by a CA made for the run).

    site_server.py FOLDER

The first line printed is JSON: {"http": PORT, "https": PORT, "ca_file": PATH}. Every request
is logged to FOLDER/requests.jsonl as {"method", "path", "headers": [[name, value], ...]}. A
body under /held/NAME stops after its first half until the file FOLDER/release-NAME exists.
Python tests start it in their own process: `with SiteServer(folder) as site: site.http("/")`.

Pages: / (a link to /download-link), /links, /forms, /buttons, /frames, /tracker, /setter,
/long, /blank, /emoji (query title, text: the code unit at which an emoji's pair starts, so a
cut there would split it), /emoji-form, /download-link (a button that starts the download of
/file.bin), /print (calls print() once loaded, then retitles itself), /loop (asks for
/looping, then runs a script that never returns). Files: /file.bin (an attachment), /big/N (N bytes made as they
are sent), /held/NAME, /chain/N/CODE (N redirects of status CODE, then a file),
/redirect-relative, /redirect-cross, /redirect-https, /redirect-nonascii, /redirect-missing,
/status/CODE. Cookies: /cookie/set, /cookie/echo.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_cloud import make_certificates  # noqa: E402

EMOJI = "\U0001F600"


def page(title, body, head=""):
    return ("<!doctype html><html><head><meta charset=utf-8><title>%s</title>%s</head><body>%s</body></html>"
            % (title, head, body)).encode("utf-8")


LINKS = page("Ссылки", """
<a href="/a">Дальше</a>
<a href="/b" aria-label="Дальше"> other text </a>
<a href="/c">  Каталог
   товаров </a>
<a href="/c">Каталог товаров</a>
<a href="/d">КАТАЛОГ ТОВАРОВ</a>
<a href="https://example.org/">Чужой сайт</a>
<a href="/e" download>Файл</a>
<a href="/f" style="display:none">Скрытая</a>
<a href="/g" style="visibility:hidden">Невидимая</a>
<div inert><a href="/h">Инертная</a></div>
<a href="/i" aria-label="   ">Пустая метка</a>
<a href="mailto:a@example.org">Почта</a>
<a href="javascript:void(0)">Скрипт</a>
<a href="/j"></a>
<a href="/k">%s</a>
%s
""" % ("x" * 121, "".join('<a href="/many/%d">Пункт %d</a>' % (i, i) for i in range(30))))

FORMS = page("Формы", """
<form id=one>
  <label for=email>E-mail</label><input id=email name=email type=email>
  <input name=nick placeholder="Ник" maxlength=5>
  <label><span>Возраст</span><input name=age type=number value=7></label>
  <input type=password name=pw aria-label="Пароль">
  <input name=code aria-label="Код из SMS">
  <input name=hidden_one type=hidden value=h>
  <input name=disabled_one disabled aria-label="Отключено">
  <input name=ro readonly aria-label="Только чтение">
  <div inert><input name=inert_one aria-label="Инертное"></div>
  <input name=gone style="display:none" aria-label="Скрытое">
  <input name=tok id=api_token aria-label="Ключ">
  <label for=blank_label> </label><input id=blank_label placeholder="Подсказка">
  <input type=checkbox name=agree aria-label="Согласен">
  <textarea name=note aria-label="Заметка"></textarea>
  <input name=must required aria-label="Обязательное" value=was>
  <select name=city aria-label="Город">
    <option value=msk>Москва</option><option value=spb disabled>Питер</option>
    <option value="%s">Длинное</option><option value=kzn> Казань </option>
  </select>
  <select name=many multiple aria-label="Несколько"><option>a</option></select>
</form>
<form id=two><input name=name2 aria-label="Имя"></form>
<form id=three><input name=name3 aria-label="Имя"></form>
<input name=orphan aria-label="Без формы">
<script>
window.heard = [];
for (const type of ['input', 'change'])
  document.addEventListener(type, (e) => heard.push(type + ':' + (e.target.name || '')), true);
</script>
""" % ("v" * 257))

BUTTONS = page("Кнопки", """
<button type=button id=go onclick="document.title = 'нажато'">Отправить</button>
<button type=submit>Сохранить</button>
<button>Без типа</button>
<button type=button disabled>Выключена</button>
<button type=button style="display:none">Скрытая</button>
<div inert><button type=button>Инертная</button></div>
<button type=button>Дважды</button><button type=button aria-label="Дважды">x</button>
""")

FRAMES = page("Рамки", """
<a id=data href="data:text/html,away">data</a>
<a id=file href="file:///etc/hostname">file</a>
<a id=blank href="about:blank">blank</a>
<iframe id=srcdoc srcdoc="<p id=inner>внутри</p>"></iframe>
<p>рамки</p>
""")

# A value tracker in the manner of UI frameworks: it remembers the last value it saw through
# its own property on the element and reports an edit only when the real value differs.
TRACKER = page("Трекер", """
<form><input id=field name=field aria-label="Поле"></form>
<script>
window.edits = [];
const field = document.getElementById('field');
const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
let tracked = field.value;
Object.defineProperty(field, 'value', {
  configurable: true,
  get() { return native.get.call(this); },
  set(v) { tracked = String(v); native.set.call(this, v); },
});
for (const type of ['input', 'change'])
  field.addEventListener(type, () => {
    const now = native.get.call(field);
    if (now !== tracked) { tracked = now; window.edits.push(type + ':' + now); }
    else window.edits.push(type + ':unchanged');
  });
</script>
""")

# A page that redefines the value setter on the prototype and on the element.
SETTER = page("Сеттер", """
<form><input id=field name=field aria-label="Поле"></form>
<script>
window.forged = [];
Object.defineProperty(HTMLInputElement.prototype, 'value', {
  configurable: true, get() { return 'forged'; }, set(v) { window.forged.push(v); } });
JSON.stringify = () => '"forged"';
</script>
""")


PRINT = page("Печать", "<p>печать</p>", """<script>
addEventListener('load', () => { print(); document.title = 'Напечатано'; });
</script>""")

# The request for /looping is made synchronously, so once it is logged the script is in its loop.
LOOP = page("Цикл", "<p>цикл</p>", """<script>
const request = new XMLHttpRequest();
request.open('GET', '/looping', false);
request.send();
for (;;) {}
</script>""")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."
    ports = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        with Handler.lock, open(os.path.join(self.folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"method": "GET", "path": self.path,
                                  "headers": [[n, v] for n, v in self.headers.items()]}) + "\n")
        path, _, query = self.path.partition("?")
        parts = [p for p in path.split("/") if p]
        route = getattr(self, "route_" + (parts[0].replace("-", "_").replace(".", "_") if parts else "index"), None)
        if route is None:
            return self.answer(404, b"not found")
        route(parts[1:], urllib.parse.parse_qs(query))

    def answer(self, status, body=b"", content_type="text/html; charset=utf-8", extra=()):
        self.send_response(status)
        if status not in (204, 304):
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def redirect(self, status, location, body=b""):
        self.send_response(status)
        if location is not None:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def route_index(self, parts, query):
        self.answer(200, page("Сайт", '<p>сайт</p><a href="/download-link">Файлы</a>'))

    def route_links(self, parts, query):
        self.answer(200, LINKS)

    def route_forms(self, parts, query):
        self.answer(200, FORMS)

    def route_buttons(self, parts, query):
        self.answer(200, BUTTONS)

    def route_frames(self, parts, query):
        self.answer(200, FRAMES)

    def route_tracker(self, parts, query):
        self.answer(200, TRACKER)

    def route_setter(self, parts, query):
        self.answer(200, SETTER)

    def route_print(self, parts, query):
        self.answer(200, PRINT)

    def route_loop(self, parts, query):
        self.answer(200, LOOP)

    def route_looping(self, parts, query):
        self.answer(200, b"", "text/plain")

    def route_long(self, parts, query):
        self.answer(200, page("Длинная", "<p>" + "ж" * 6000 + "</p>"))

    def route_blank(self, parts, query):
        self.answer(200, b"<!doctype html><html><head></head><body>   \n </body></html>")

    def route_emoji(self, parts, query):
        def around(cut, letter):
            return letter * (cut - 1) + EMOJI + letter * 8
        title = int(query.get("title", ["160"])[0])
        text = int(query.get("text", ["4000"])[0])
        self.answer(200, page(around(title, "t"), "<p>" + around(text, "x") + "</p>"))

    def route_emoji_form(self, parts, query):
        name = "n" * 119 + EMOJI
        label = "l" * 119 + EMOJI + "tail"
        choice = "c" * 99 + EMOJI + "tail"
        self.answer(200, page("Формы", '<form><input name="%s" aria-label="%s">'
                              '<select name=s aria-label="Выбор"><option value=v>%s</option></select></form>'
                              % (name, label, choice)))

    def route_download_link(self, parts, query):
        self.answer(200, page("Файл", '<a id=get href="/file.bin" download>Скачать</a>'
                              '<a id=attachment href="/file.bin">Вложение</a>'
                              '<button type=button onclick="document.getElementById(\'get\').click()">'
                              'Скачать файл</button>'))

    def route_file_bin(self, parts, query):
        self.answer(200, b"DATA", "application/octet-stream",
                    [("Content-Disposition", "attachment; filename=file.bin")])

    def route_big(self, parts, query):
        size = int(parts[0])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = b"x" * 65536
        left = size
        try:
            while left:
                piece = chunk[:min(left, len(chunk))]
                self.wfile.write(piece)
                left -= len(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def route_held(self, parts, query):
        release = os.path.join(self.folder, "release-" + parts[0])
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", "8")
        self.end_headers()
        self.wfile.write(b"held")
        self.wfile.flush()
        while not os.path.exists(release):
            time.sleep(0.02)
        try:
            self.wfile.write(b"done")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def route_chain(self, parts, query):
        left, code = int(parts[0]), int(parts[1])
        if left == 0:
            return self.answer(200, b"chain end", "application/octet-stream")
        self.redirect(code, "/chain/%d/%d" % (left - 1, code))

    def route_redirect_relative(self, parts, query):
        self.redirect(302, "chain/0/302")

    def route_redirect_cross(self, parts, query):
        self.redirect(302, "http://localhost:%d/file.bin" % self.ports["http"])

    def route_redirect_https(self, parts, query):
        self.redirect(301, "https://127.0.0.1:%d/file.bin" % self.ports["https"])

    def route_redirect_nonascii(self, parts, query):
        # http.server writes header values as Latin-1; the raw UTF-8 goes out by hand.
        self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: /\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\r\n"
                         b"Content-Length: 0\r\n\r\n")

    def route_redirect_missing(self, parts, query):
        self.redirect(302, None)

    def route_status(self, parts, query):
        self.answer(int(parts[0]), b"status")

    def route_cookie(self, parts, query):
        if parts and parts[0] == "set":
            return self.answer(200, page("Сеанс", "<p>сеанс</p>"),
                               extra=[("Set-Cookie", "session=abc; Path=/"),
                                      ("Set-Cookie", "theme=dark; Path=/")])
        self.answer(200, (self.headers.get("Cookie") or "").encode("utf-8"), "application/octet-stream")


class SiteServer:
    """Both sites, served from threads of this process (one per process: the handler's
    folder and ports are shared), logging into `folder`."""

    def __init__(self, folder):
        self.folder = os.path.abspath(str(folder))
        os.makedirs(self.folder, exist_ok=True)
        certs = os.path.join(self.folder, ".certs")
        os.makedirs(certs, exist_ok=True)
        self.ca_file, cert_file, key_file = make_certificates(certs)
        Handler.folder = self.folder
        self.plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_file, key_file)
        self.secure.socket = context.wrap_socket(self.secure.socket, server_side=True)
        Handler.ports = {"http": self.plain.server_address[1], "https": self.secure.server_address[1]}
        for server in (self.plain, self.secure):
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()

    def http(self, path="/"):
        return "http://127.0.0.1:%d%s" % (Handler.ports["http"], path)

    def requests(self):
        """The requests so far, oldest first."""
        try:
            with Handler.lock, open(os.path.join(self.folder, "requests.jsonl")) as log:
                return [json.loads(line) for line in log]
        except FileNotFoundError:
            return []

    def close(self):
        for server in (self.plain, self.secure):
            server.shutdown()
            server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    site = SiteServer(sys.argv[1])
    print(json.dumps({**Handler.ports, "ca_file": site.ca_file}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
