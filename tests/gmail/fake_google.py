#!/usr/bin/env python3
"""A stand-in for Gmail's REST API and Google's OAuth endpoints, on 127.0.0.1 only.

Prints its port on the first line of stdout. Tests script answers through /_script,
read every request through /_log, file a Message-ID in Sent through /_sent, and can make
sign-in refuse through /_deny.

  /gmail/v1/users/me/...          scripted answers, else 404 (a bearer token "at-N" is required);
                                  unscripted, "POST messages/send" files the message in Sent and
                                  "GET messages" with labelIds=SENT and q=rfc822msgid:"id" searches it
  /upload/gmail/v1/users/me/...   the same
  /authorize                      Google's consent page: redirects to redirect_uri with a code
  /token                          refresh_token and authorization_code grants (PKCE S256 checked)
"""
import base64
import hashlib
import json
import os
import re
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit

lock = threading.Lock()
log = []          # every request: method, path, query, body, start, end
scripts = {}      # "METHOD path" -> list of [status, json, delay]; the last one repeats
deny = [False]
refreshes = [0]
pending = {}      # code -> (challenge, redirect_uri, client_id)
sent = []         # the Message-IDs in Sent, without angle brackets
CLIENT_ID, CLIENT_SECRET = "client-id", "client-secret"


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, obj, headers=None):
        body = b"" if obj is None else json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        start = time.monotonic()
        url = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {"method": self.command, "path": url.path, "rawQuery": url.query,
                 "query": parse_qs(url.query, keep_blank_values=True),
                 "body": body.decode("utf-8", "replace"),
                 "contentType": self.headers.get("Content-Type", ""),
                 "auth": self.headers.get("Authorization", ""),
                 "start": start}
        if not url.path.startswith("/_"):
            with lock:
                log.append(entry)
        try:
            self.route(url, entry, body)
        finally:
            entry["end"] = time.monotonic()

    do_GET = do_POST = do_PUT = do_DELETE = handle_any

    def route(self, url, entry, body):
        path = url.path
        if path == "/_script":
            order = json.loads(body)
            with lock:
                scripts[order["key"]] = order["answers"]
            return self.answer(200, {})
        if path == "/_log":
            with lock:
                return self.answer(200, {"log": log, "refreshes": refreshes[0]})
        if path == "/_sent":
            with lock:
                sent.append(json.loads(body)["messageId"].strip("<>"))
            return self.answer(200, {})
        if path == "/_deny":
            deny[0] = True
            return self.answer(200, {})
        if path == "/authorize":
            return self.authorize(entry["query"])
        if path == "/token":
            return self.token(parse_qs(body.decode()))
        if path.startswith("/gmail/") or path.startswith("/upload/"):
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Bearer at-"):
                return self.answer(401, {"error": {"code": 401, "message": "Invalid Credentials"}})
            key = self.command + " " + path.split("/users/me/", 1)[1]
            with lock:
                queue = scripts.get(key)
                step = (queue.pop(0) if len(queue) > 1 else queue[0]) if queue else None
            if step is None and key == "POST messages/send":
                return self.file_sent(body)
            if step is None and key == "GET messages" and entry["query"].get("labelIds") == ["SENT"]:
                return self.search_sent(entry["query"])
            if step is None:
                return self.answer(404, {"error": {"code": 404, "message": "Requested entity was not found."}})
            status, obj = step[0], step[1]
            if len(step) > 2 and step[2]:
                time.sleep(step[2])
            return self.answer(status, obj)
        self.answer(404, None)

    def file_sent(self, body):
        if self.headers.get("Content-Type", "").startswith("application/json"):
            raw = base64.urlsafe_b64decode(json.loads(body)["raw"] + "==").decode("utf-8", "replace")
            head = raw.split("\r\n\r\n", 1)[0]
        else:
            head = body.decode("utf-8", "replace")  # an upload: the metadata part, then the message
        found = re.search(r"^Message-ID:\s*<([^>\r\n]*)>", head, re.I | re.M)
        with lock:
            sent.append(found.group(1) if found else "gmail-%d@fake.test" % len(sent))
            n = len(sent)
        return self.answer(200, {"id": "s%d" % n, "threadId": "s%d" % n, "labelIds": ["SENT"]})

    # Only the one form of search the client makes: anything else is a malformed query.
    def search_sent(self, query):
        found = re.fullmatch(r'rfc822msgid:"([^"\\]+)"', query.get("q", [""])[0])
        if not found:
            return self.answer(400, {"error": {"code": 400, "message": "Invalid query"}})
        with lock:
            hits = [i for i, one in enumerate(sent) if one == found.group(1)]
        messages = [{"id": "s%d" % (i + 1), "threadId": "s%d" % (i + 1)} for i in hits]
        return self.answer(200, {"messages": messages, "resultSizeEstimate": len(messages)} if messages
                           else {"resultSizeEstimate": 0})

    def authorize(self, q):
        one = lambda k: q.get(k, [""])[0]
        redirect = one("redirect_uri")
        if (one("response_type") != "code" or one("code_challenge_method") != "S256" or one("client_id") != CLIENT_ID
                or not redirect.startswith("http://127.0.0.1:") or len(one("state")) < 22):
            return self.answer(400, {"error": "invalid_request"})
        if deny[0]:
            target = redirect + "/?" + urlencode({"state": one("state"), "error": "access_denied"})
        else:
            code = "4/" + secrets.token_urlsafe(16)
            with lock:
                pending[code] = (one("code_challenge"), redirect, one("client_id"))
            target = redirect + "/?" + urlencode({"state": one("state"), "code": code, "scope": one("scope")})
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def token(self, form):
        one = lambda k: form.get(k, [""])[0]
        if one("client_id") != CLIENT_ID or one("client_secret") != CLIENT_SECRET:
            return self.answer(401, {"error": "invalid_client"})
        if one("grant_type") == "refresh_token":
            if one("refresh_token") == "revoked":
                return self.answer(400, {"error": "invalid_grant", "error_description": "Token has been expired or revoked."})
            time.sleep(0.2)  # long enough for parallel callers to pile up behind one renewal
            with lock:
                refreshes[0] += 1
                n = refreshes[0]
            return self.answer(200, {"access_token": "at-%d" % n, "expires_in": 3599, "token_type": "Bearer"})
        if one("grant_type") == "authorization_code":
            with lock:
                expected = pending.pop(one("code"), None)
            if (expected is None or s256(one("code_verifier")) != expected[0] or one("redirect_uri") != expected[1]):
                return self.answer(400, {"error": "invalid_grant"})
            return self.answer(200, {"access_token": "at-signin", "expires_in": 3599.5, "refresh_token": "rt-new"})
        return self.answer(400, {"error": "unsupported_grant_type"})


def watch_parent():
    # The test holds our stdin open; when it ends (even by a crash), so do we.
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_parent, daemon=True).start()
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
