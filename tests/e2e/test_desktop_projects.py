"""Projects in the real desktop program, as the page uses them: a starter is created and
opened, a file is edited and the edit undone, the folder is remembered in the program's own
data folder, and an unknown starter is refused by the argument reader."""
import json
import os

import pytest

from veltra import CommandError, Veltra, XServer


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("veltra")) as veltra:
        yield veltra


def test_a_starter_is_created_opened_edited_and_undone(app, tmp_path):
    a = app.automation
    folder = tmp_path / "site"
    folder.mkdir()
    opened = a.invoke("create_workspace", {"path": str(folder), "starter": "django"})
    assert list(opened) == ["path", "label", "files", "branch", "remembered"]
    assert opened["path"] == str(folder) and opened["label"] == "site"
    assert {"manage.py", "siteapp.py", "wsgi.py", "index.html", "tests.py", "requirements.txt",
            "README.md"} <= set(opened["files"])
    assert opened["branch"] is None and opened["remembered"] is True

    shown = a.invoke("read_file", {"path": "requirements.txt"})
    assert shown["text"] == "Django>=5.2,<6\n"
    new_hash = a.invoke("apply_edit", {"path": "requirements.txt", "expected": shown["hash"],
                                       "original": shown["text"], "draft": "Django>=5.2,<7\n"})
    assert new_hash == a.invoke("read_file", {"path": "requirements.txt"})["hash"]
    assert (folder / "requirements.txt").read_text() == "Django>=5.2,<7\n"
    assert a.invoke("undo_edit") == {"path": "requirements.txt", "removed": False}
    assert (folder / "requirements.txt").read_text() == "Django>=5.2,<6\n"
    with pytest.raises(CommandError, match="^В этой сессии ещё нет правок$"):
        a.invoke("undo_edit")

    recent = os.path.join(app.env["XDG_DATA_HOME"], "example.orvane.veltra", "recent-projects.json")
    with open(recent) as f:
        assert json.load(f)[0] == str(folder)
    assert a.invoke("recent_workspaces")[0] == {"path": str(folder), "label": "site"}
    assert a.invoke("close_workspace") is None
    with pytest.raises(CommandError, match="^Откройте папку проекта$"):
        a.invoke("read_file", {"path": "manage.py"})


def test_an_unknown_starter_is_refused_before_anything_is_written(app, tmp_path):
    reply = app.automation.call("create_workspace", {"path": str(tmp_path), "starter": "Django"})
    assert reply["error"].startswith("command create_workspace invalid type for key starter: unknown variant `Django`")
    assert list(tmp_path.iterdir()) == []
