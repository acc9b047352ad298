#!/usr/bin/env python3
# Plays the Claude Code or Codex command-line agent: logs how it was started, starts the
# mail server its configuration names, calls a read tool and a write tool, then prints the
# stream lines it was given.
import json, os, stat, subprocess, sys

home = os.environ["HOME"]
name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
entry = {
    "name": name,
    "argv": args,
    "env": dict(os.environ),
    "folderMode": oct(stat.S_IMODE(os.stat(".").st_mode)),
    "folder": os.getcwd(),
    "files": {f: oct(stat.S_IMODE(os.stat(f).st_mode)) for f in os.listdir(".")},
    "stdin": sys.stdin.read(),
}

def server_command():
    if name == "claude":
        with open(args[args.index("--mcp-config") + 1]) as f:
            cfg = json.load(f)["mcpServers"]["tidewick"]
        return [cfg["command"]] + cfg["args"]
    values = [args[i + 1] for i, a in enumerate(args) if a == "-c"]
    command = next(v for v in values if v.startswith("mcp_servers.tidewick.command="))
    server_args = next(v for v in values if v.startswith("mcp_servers.tidewick.args="))
    return [json.loads(command.split("=", 1)[1])] + json.loads(server_args.split("=", 1)[1])

if os.path.exists(os.path.join(home, "use-mcp")):
    server = subprocess.Popen(server_command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    def rpc(i, method, params):
        server.stdin.write(json.dumps({"jsonrpc": "2.0", "id": i, "method": method, "params": params}) + "\n")
        server.stdin.flush()
        return json.loads(server.stdout.readline())
    entry["mcp"] = {
        "init": rpc(1, "initialize", {"protocolVersion": "2024-11-05"}),
        "list": rpc(4, "tools/call", {"name": "list_messages", "arguments": {}}),
        "search": rpc(2, "tools/call", {"name": "search_mail", "arguments": {"query": "dorian"}}),
        "archive": rpc(3, "tools/call", {"name": "archive", "arguments": {"id": "x/1"}}),
    }
    server.stdin.close()
    server.wait()

with open(os.path.join(home, "agent-log.jsonl"), "a") as log:
    log.write(json.dumps(entry) + "\n")
lines = os.path.join(home, "lines-" + name + ".txt")
if os.path.exists(lines):
    with open(lines) as f:
        sys.stdout.write(f.read())
status = os.path.join(home, "status-" + name)
sys.exit(int(open(status).read()) if os.path.exists(status) else 0)
