#!/usr/bin/env python3
"""Reads one message from stdin with Python's own email package and prints what it
finds as JSON: headers (decoded), the tree of content types, each leaf part's type,
file name and bytes, and every defect the parser noticed."""
import base64
import json
import sys
from email import policy
from email.parser import BytesParser

msg = BytesParser(policy=policy.default).parsebytes(sys.stdin.buffer.read())
defects = [type(d).__name__ for d in msg.defects]
headers = []
for name, value in msg.items():
    headers.append([name, str(value)])
addresses = {}
for name in ("From", "To", "Cc", "Bcc", "Reply-To"):
    if msg[name] is not None:
        addresses[name] = [[a.display_name, a.addr_spec] for a in msg[name].addresses]
tree = []
leaves = []
for part in msg.walk():
    defects += [type(d).__name__ for d in part.defects]
    tree.append(part.get_content_type())
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b""
    leaves.append({
        "type": part.get_content_type(),
        "params": dict(part["Content-Type"].params) if part["Content-Type"] else {},
        "filename": part.get_filename(),
        "disposition": part.get_content_disposition(),
        "cid": part["Content-ID"] and str(part["Content-ID"]),
        "data": base64.b64encode(payload).decode(),
    })
json.dump({"headers": headers, "addresses": addresses, "tree": tree, "leaves": leaves,
           "defects": defects}, sys.stdout)
