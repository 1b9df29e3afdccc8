"""The fake cloud's Python side, as the process-level tests use it."""
import http.client
import json
import ssl

import pytest

from fake_cloud import FakeCloud, answer_events


@pytest.fixture(autouse=True)
def fresh(cloud):
    cloud.reset()


def call(cloud, method, path, body=None, headers=()):
    ctx = ssl.create_default_context(cafile=cloud.ca_file)
    conn = http.client.HTTPSConnection("127.0.0.1", cloud.port, context=ctx, timeout=10)
    payload = json.dumps(body).encode() if body is not None else None
    conn.request(method, "/api/v1/cli" + path, body=payload, headers=dict(headers))
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, resp.getheaders(), data


def test_device_flow_walks_its_states_and_repeats_the_last(cloud):
    cloud.device_flow(["pending", "slow_down", "rate_limited", "expired"])
    status, _, body = call(cloud, "POST", "/auth/device", {"client_type": "cli"})
    device = json.loads(body)
    assert status == 200 and device["verification_uri_complete"].endswith("#code=ABCD-1234")
    seen = [call(cloud, "POST", "/auth/token", {"device_code": device["device_code"]})[::2]
            for _ in range(5)]
    assert seen == [(400, b'{"error":"authorization_pending"}'), (400, b'{"error":"slow_down"}'),
                    (429, b'{"error":"slow_down"}'), (400, b'{"error":"expired_token"}'),
                    (400, b'{"error":"expired_token"}')]
    assert call(cloud, "POST", "/auth/token", {"device_code": "other"})[0] == 400


def test_scripted_stream_and_recorded_request(cloud):
    cloud.reply("POST", "/chat", events=answer_events("a b"), chunk_size=3, delay=0.001)
    status, headers, body = call(cloud, "POST", "/chat", {"messages": []},
                                 [("X-Orvane-Role", "coder"), ("Authorization", "Bearer k")])
    assert status == 200 and ("Content-Type", "text/event-stream") in headers
    assert body.startswith(b'event: delta\ndata: {"text":"a "}\n\n')
    assert body.endswith(b'"truncated":false}\n\n')
    (req,) = cloud.requests
    names = [n for n, _ in req.headers]
    assert names.index("X-Orvane-Role") < names.index("Authorization")
    assert req.json() == {"messages": []}


def test_agent_steps_answer_in_sequence(cloud):
    cloud.agent_steps(['{"action":"list"}', '{"action":"done","summary":"x"}'])
    bodies = [call(cloud, "POST", "/chat", {"agent_step": True, "messages": []})[2] for _ in range(2)]
    assert b'{\\"action\\":\\"list\\"}' in bodies[0]
    assert b'\\"summary\\":\\"x\\"' in bodies[1]


def test_demo_mode_streams_slowly_and_runs_a_scripted_task():
    with FakeCloud(demo=True) as demo:
        steps = [call(demo, "POST", "/chat", {"agent_step": True, "messages": []})[2] for _ in range(3)]
        assert [b'\\"action\\":\\"list\\"' in steps[0], b'\\"action\\":\\"read\\"' in steps[1],
                b'\\"action\\":\\"done\\"' in steps[2]] == [True, True, True]
        status, _, body = call(demo, "POST", "/chat", {"messages": [{"role": "user", "content": "?"}]})
        assert status == 200 and body.count(b"event: delta") > 1 and b"event: done" in body
