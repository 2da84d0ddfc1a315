#!/usr/bin/env python3
"""Seeded Gemini CLI logs with the totals a correct reader finds (standard library only).

Writes OUT/home/.gemini/
  tmp/<project hash>/chats/session-<time>-<id>.json    a chat as one JSON document
  tmp/<project hash>/chats/session-<time>-<id>.jsonl   a chat as one message per line
  tmp/<project hash>/logs.json                          not a chat (outside "chats/")
  telemetry.json                                        records one after another, each
                                                        pretty-printed over many lines
and OUT/expected.json with the per-UTC-day totals of the turns a reader keeps:

  - a chat message counts when it has a "tokens" object, its "type" is "gemini" (or
    missing) and its counts add up to at least 1;
  - a message "id" names one turn: a resumed chat repeats earlier messages unchanged
    in a new file, and they count once;
  - a telemetry record counts when its event name contains "api_response"; one that
    carries the "response_id" of a chat message replaces that message's turn (the
    telemetry is read after the chats).

Same arguments (--end-date included) give the same bytes. File times are set to the
last record of each file.

Usage: gen_gemini_logs.py --out DIR [--chat-mb 300] [--telemetry-mb 100] [--days 30]
                          [--seed 1] [--end-date YYYY-MM-DD] [--jsonl-share 0.3]
"""
import argparse
import datetime as dt
import json
import os
import random
import uuid

MiB = 1024 * 1024
MODELS = [("gemini-2.5-pro", 0.6), ("gemini-2.5-flash", 0.35), ("gemini-2.5-flash-lite", 0.05)]
WORDS = ("the a to of and in is it that for on with as this be are by or not from at we you can will if "
         "function value file test error update return type data config build request response user session "
         "token cache model input output handler parser buffer index line path module service client server "
         "naïve café — “quoted” … ✓ → 日本語 テスト 🚀").split()
COMPACT = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
PRETTY = json.JSONEncoder(ensure_ascii=False, indent=2).encode


def iso_ms(ts):
    ms = int(round(ts * 1000))
    d = dt.datetime.fromtimestamp(ms // 1000, dt.timezone.utc)
    return d.strftime("%Y-%m-%dT%H:%M:%S") + ".%03dZ" % (ms % 1000)


def day_of(ts):
    return dt.datetime.fromtimestamp(int(round(ts * 1000)) // 1000, dt.timezone.utc).strftime("%Y-%m-%d")


class Text:
    def __init__(self, rng, size=2_000_000):
        self.rng = rng
        parts, n = [], 0
        while n < size:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 25)))
            parts.append(line)
            n += len(line) + 1
        self.pool = "\n".join(parts)

    def take(self, n):
        n = max(1, int(n))
        i = self.rng.randrange(0, len(self.pool) - n)
        return self.pool[i:i + n]


def pick(rng, pairs):
    x = rng.random() * sum(w for _, w in pairs)
    for value, weight in pairs:
        x -= weight
        if x <= 0:
            return value
    return pairs[-1][0]


class Totals:
    def __init__(self):
        self.keyed = {}      # id -> (day, counts)
        self.anonymous = []  # (day, counts)

    def add(self, ident, ts, counts):
        if ident:
            self.keyed[ident] = (day_of(ts), counts)
        else:
            self.anonymous.append((day_of(ts), counts))

    def by_day(self):
        out = {}
        for day, (inp, cached, output, thoughts) in list(self.keyed.values()) + self.anonymous:
            d = out.setdefault(day, {"inputTokens": 0, "cachedInputTokens": 0, "outputTokens": 0,
                                     "reasoningTokens": 0, "requests": 0})
            d["inputTokens"] += inp
            d["cachedInputTokens"] += cached
            d["outputTokens"] += output
            d["reasoningTokens"] += thoughts
            d["requests"] += 1
        return dict(sorted(out.items()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--chat-mb", type=float, default=300)
    ap.add_argument("--telemetry-mb", type=float, default=100)
    ap.add_argument("--days", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--end-date", default="2026-12-15")
    ap.add_argument("--jsonl-share", type=float, default=0.3)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    text = Text(rng)
    new_id = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))
    end = dt.datetime.strptime(args.end_date, "%Y-%m-%d").replace(tzinfo=dt.timezone.utc).timestamp() + 86399
    start = end - args.days * 86400
    gemini = os.path.join(args.out, "home", ".gemini")
    projects = ["%064x" % rng.getrandbits(256) for _ in range(6)]
    totals = Totals()
    responses = []  # (id, ts, model) of counted chat messages, some named again by telemetry

    # Chats.
    chat_bytes, chat_budget, files = 0, int(args.chat_mb * MiB), 0
    while chat_bytes < chat_budget:
        project = rng.choice(projects)
        folder = os.path.join(gemini, "tmp", project, "chats")
        os.makedirs(folder, exist_ok=True)
        ts = rng.uniform(start, end - 3 * 3600)
        session = new_id()
        model = pick(rng, MODELS)
        messages = []
        for _ in range(rng.randint(4, 40)):
            ts += rng.uniform(5, 120)
            messages.append({"id": new_id(), "timestamp": iso_ms(ts), "type": "user",
                             "content": text.take(rng.randint(40, 1500))})
            ts += rng.uniform(2, 90)
            reply = {"id": new_id(), "timestamp": iso_ms(ts), "type": "gemini",
                     "content": text.take(rng.randint(200, 12000)),
                     "thoughts": [{"subject": text.take(30), "description": text.take(rng.randint(50, 600)),
                                   "timestamp": iso_ms(ts - 1)} for _ in range(rng.randint(0, 3))]}
            kind = rng.random()
            if kind < 0.03:
                pass  # an answer without counts
            else:
                inp = rng.randint(2000, 60000)
                cached = rng.randint(0, inp) if rng.random() < 0.7 else 0
                output = rng.randint(20, 3000)
                thoughts = rng.randint(0, 2500) if model != "gemini-2.5-flash-lite" else 0
                if kind < 0.05:
                    inp = cached = output = thoughts = 0  # counted as nothing
                reply["tokens"] = {"input": inp, "output": output, "cached": cached, "thoughts": thoughts,
                                   "tool": 0, "total": inp + output + thoughts}
                reply["model"] = model
                if inp + output + cached + thoughts >= 1:
                    totals.add(reply["id"], ts, (inp, cached, output, thoughts))
                    responses.append((reply["id"], ts, model))
            messages.append(reply)
            if rng.random() < 0.05:
                ts += 1
                messages.append({"id": new_id(), "timestamp": iso_ms(ts), "type": "info",
                                 "content": "Request cancelled.", "tokens": {"input": 5}})
        # A resumed session copies its earlier messages into a new file.
        copies = [messages]
        if rng.random() < 0.1:
            copies.append(messages[: rng.randint(1, len(messages))])
        for copy in copies:
            files += 1
            stamp = dt.datetime.fromtimestamp(int(ts), dt.timezone.utc).strftime("%Y-%m-%dT%H-%M")
            name = "session-%s-%s" % (stamp, new_id()[:8])
            if rng.random() < args.jsonl_share:
                path = os.path.join(folder, name + ".jsonl")
                header = COMPACT({"sessionId": session, "projectHash": project, "startTime": copy[0]["timestamp"]})
                body = header + "\n" + "".join(COMPACT(m) + "\n" for m in copy)
            else:
                path = os.path.join(folder, name + ".json")
                body = PRETTY({"sessionId": session, "projectHash": project, "startTime": copy[0]["timestamp"],
                               "lastUpdated": copy[-1]["timestamp"], "messages": copy})
            data = body.encode("utf-8")
            with open(path, "wb") as out:
                out.write(data)
            os.utime(path, (ts, ts))
            chat_bytes += len(data)
    for project in projects:
        logs = os.path.join(gemini, "tmp", project, "logs.json")
        if os.path.isdir(os.path.dirname(logs)):
            with open(logs, "w", encoding="utf-8") as out:
                out.write(COMPACT([{"sessionId": new_id(), "type": "user", "message": text.take(80),
                                    "tokens": {"input": 999}}]))
            os.utime(logs, (end - 3600, end - 3600))

    # Telemetry, in time order.
    telemetry_budget = int(args.telemetry_mb * MiB)
    path = os.path.join(gemini, "telemetry.json")
    os.makedirs(gemini, exist_ok=True)
    written, records = 0, 0
    ts = start
    step = (end - start) / max(1, telemetry_budget // 3000)
    resource = {"service.name": "gemini-cli", "service.version": "0.9.0", "host.arch": "x64"}
    installation = new_id()
    with open(path, "wb") as out:
        while written < telemetry_budget:
            ts = min(end - 1, ts + rng.uniform(0.2, 1.8) * step)
            session = new_id()
            model = pick(rng, MODELS)
            kind = rng.random()
            attributes = {"session.id": session, "installation.id": installation,
                          "event.timestamp": iso_ms(ts)}
            if kind < 0.3:
                attributes.update({"event.name": "gemini_cli.api_request", "model": model,
                                   "prompt_id": new_id(), "request_text": text.take(rng.randint(200, 4000)),
                                   "input_token_count": rng.randint(1000, 9000)})
                record = {"timestamp": iso_ms(ts), "severityText": "INFO",
                          "body": "API request to %s." % model, "attributes": attributes, "resource": resource}
            elif kind < 0.4:
                attributes.update({"event.name": "gemini_cli.tool_call", "function_name": "read_file",
                                   "function_args": {"absolute_path": "/home/dev/src/" + text.take(20)},
                                   "duration_ms": rng.randint(1, 900), "success": True})
                record = {"timestamp": iso_ms(ts), "severityText": "INFO", "body": "Tool call: read_file.",
                          "attributes": attributes, "resource": resource}
            else:
                inp = rng.randint(1000, 80000)
                cached = rng.randint(0, inp) if rng.random() < 0.6 else 0
                output = rng.randint(10, 4000)
                thoughts = rng.randint(0, 3000)
                attributes.update({"event.name": "gemini_cli.api_response", "model": model, "status_code": 200,
                                   "duration_ms": rng.randint(300, 40000), "input_token_count": inp,
                                   "output_token_count": output, "cached_content_token_count": cached,
                                   "thoughts_token_count": thoughts, "tool_token_count": 0,
                                   "total_token_count": inp + output + thoughts, "prompt_id": new_id(),
                                   "response_text": text.take(rng.randint(100, 3000))})
                ident = None
                if responses and rng.random() < 0.05:
                    ident, chat_ts, chat_model = responses.pop(rng.randrange(len(responses)))
                    attributes["response_id"] = ident
                    attributes["model"] = chat_model
                record = {"timestamp": iso_ms(ts), "severityText": "INFO",
                          "body": "API response from %s. Status: 200." % model,
                          "attributes": attributes, "resource": resource}
                totals.add(ident, ts, (inp, cached, output, thoughts))
            data = (PRETTY(record) + "\n").encode("utf-8")
            out.write(data)
            written += len(data)
            records += 1
    os.utime(path, (ts, ts))

    expected = {"generator": "gen_gemini_logs", "version": 1, "seed": args.seed, "end_date": args.end_date,
                "gemini": totals.by_day()}
    with open(os.path.join(args.out, "expected.json"), "w", encoding="utf-8") as out:
        json.dump(expected, out, indent=1, sort_keys=True)
    print(json.dumps({"chat_files": files, "chat_mib": round(chat_bytes / MiB, 1), "telemetry_records": records,
                      "telemetry_mib": round(written / MiB, 1)}))


if __name__ == "__main__":
    main()
