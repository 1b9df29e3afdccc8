"""An agent task in the real desktop program, as the page runs it: the run's progress arrives
on the page's channel, its edits become drafts while the project stays as it was, the page
accepts one draft and rejects the other, the task's record is kept in the program's own data
folder, and the task check is refused because this platform has no isolated terminal."""
import json
import os

import pytest

from veltra import CommandError, veltra_on_cloud

KEY = "orv_" + "A" * 43


@pytest.fixture(scope="module")
def app(cloud, tmp_path_factory):
    with veltra_on_cloud(cloud, tmp_path_factory.mktemp("veltra-tasks"), KEY) as veltra:
        yield veltra


def test_a_task_runs_into_drafts_that_the_page_reviews(app, cloud, tmp_path):
    a = app.automation
    project = tmp_path / "site"
    project.mkdir()
    (project / "app.py").write_text("print('привет')\n")
    root = a.invoke("open_workspace", {"path": str(project)})["path"]

    cloud.agent_steps(['{"action":"read","path":"app.py","start":1,"lines":20}',
                       '{"action":"replace","path":"app.py","old":"привет","new":"мир"}',
                       '{"action":"create","path":"notes.txt","text":"заметка\\n"}',
                       '{"action":"done","summary":"Сделано"}'])
    events = a.channel()
    result = a.invoke("start_agent", {"job": {"task": "Поправь приветствие", "mode": "workspace_write",
                                              "verification": None},
                                      "role": "coder", "model": None, "events": {"$channel": events}})
    assert list(result) == ["status", "summary", "steps", "changed", "edits", "verification", "usage"]
    assert result["status"] == "completed" and result["changed"] == ["app.py", "notes.txt"]
    assert a.messages(events, 7) == [
        {"kind": "thinking", "step": 1, "max_steps": 10}, {"kind": "tool", "label": "Чтение файла"},
        {"kind": "thinking", "step": 2, "max_steps": 10}, {"kind": "tool", "label": "Правка файла"},
        {"kind": "thinking", "step": 3, "max_steps": 10}, {"kind": "tool", "label": "Создание файла"},
        {"kind": "thinking", "step": 4, "max_steps": 10}]
    assert (project / "app.py").read_text() == "print('привет')\n"
    assert not (project / "notes.txt").exists()

    task = a.invoke("task_snapshot", {"project": root})
    assert task["files"] == ["app.py", "notes.txt"] and task["pending"] == 2 and task["restored"] is False
    proposal = a.invoke("task_proposal", {"project": root, "id": task["id"], "file": "app.py"})
    assert proposal["text"] == "print('мир')\n"
    task = a.invoke("task_accept", {"project": root, "id": task["id"], "file": "app.py",
                                    "base": proposal["original"]["hash"], "text": proposal["text"]})
    assert (project / "app.py").read_text() == "print('мир')\n"
    task = a.invoke("task_reject", {"project": root, "id": task["id"], "file": "notes.txt"})
    assert (task["pending"], task["accepted"], task["rejected"]) == (0, 1, 1)
    assert not (project / "notes.txt").exists()

    progress = os.path.join(app.env["XDG_DATA_HOME"], "example.orvane.veltra", "task-progress.json")
    with open(progress) as f:
        saved = json.load(f)
    assert saved[0]["project"] == root and saved[0]["accepted"] == 1 and saved[0]["status"] == "completed"
    assert oct(os.stat(progress).st_mode & 0o777) == "0o600"

    with pytest.raises(CommandError, match="^Изолированный терминал для этой платформы пока недоступен$"):
        a.invoke("task_test", {"project": root, "id": task["id"], "script": "python3 -m pytest"})
    assert a.invoke("undo_edit") == {"path": "app.py", "removed": False}
    assert (project / "app.py").read_text() == "print('привет')\n"
