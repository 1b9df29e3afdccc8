"""The Git panel and the dependency panel's question in the real desktop program: a project
that is a repository is opened, its remotes listed, origin added, its changes reviewed and a
work tree made beside it, all through the page's commands."""
import os
import subprocess

import pytest

from veltra import Veltra, XServer


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("veltra-git")) as veltra:
        yield veltra


def git(folder, *args):
    env = {"PATH": "/usr/bin:/bin", "HOME": str(folder), "GIT_CONFIG_NOSYSTEM": "1",
           "GIT_AUTHOR_NAME": "T", "GIT_AUTHOR_EMAIL": "t@example.org",
           "GIT_COMMITTER_NAME": "T", "GIT_COMMITTER_EMAIL": "t@example.org"}
    return subprocess.run(["git", "-C", str(folder), *args], env=env, check=True, capture_output=True,
                          text=True).stdout


def test_the_git_panel_on_an_open_repository(app, tmp_path):
    a = app.automation
    repo = tmp_path / "shop"
    repo.mkdir()
    git(repo, "init", "-q", "-b", "main")
    (repo / "README.md").write_text("hello\n")
    git(repo, "add", "README.md")
    git(repo, "commit", "-q", "-m", "first")
    git(repo, "config", "remote.hub.url", "https://github.com/team/shop.git")
    project = a.invoke("open_workspace", {"path": str(repo)})["path"]

    overview = a.invoke("git_overview", {"project": project})
    assert list(overview) == ["found", "remotes", "has_origin", "credential_manager"]
    assert overview == {"found": True, "has_origin": False, "credential_manager": False,
                        "remotes": [{"name": "hub", "address": "https://github.com/team/shop.git",
                                     "site": "https://github.com/team/shop", "browser_login": True}]}
    assert list(overview["remotes"][0]) == ["name", "address", "site", "browser_login"]
    assert a.invoke("git_add_origin", {"project": project, "address": "git@example.org:team/shop.git"}) is None
    assert git(repo, "config", "--get", "remote.origin.url") == "git@example.org:team/shop.git\n"
    assert a.invoke("git_overview", {"project": project})["has_origin"] is True

    (repo / "README.md").write_text("hello\nworld\n")
    (repo / "notes.txt").write_text("new\n")
    review = a.invoke("git_review", {"project": project})
    assert "+world" in review["diff"] and review["untracked"] == ["notes.txt"]

    made = a.invoke("git_create_worktree", {"project": project, "name": " cart "})
    assert made == {"path": os.path.join(str(tmp_path), "shop-cart"), "branch": "cart"}
    assert a.invoke("git_worktrees", {"project": project}) == [{"path": project, "branch": "main"}, made]

    assert a.call("git_check", {"address": "git@github.com:team/shop.git", "signIn": True})["error"] == (
        "Вход через браузер доступен для HTTPS на github.com и gitlab.com")
    assert a.invoke("npm_available") is True
