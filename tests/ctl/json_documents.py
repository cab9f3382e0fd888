"""What the JSON tests of trx-ctl share: the failures found so far, and each
output read back as strict UTF-8 JSON, one document a line."""
import json

failures = []


def check(what, condition):
    if not condition:
        failures.append(what)


def parse(what, data):
    """One document a line, each strict UTF-8 and JSON; None where one is not."""
    try:
        text = data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        failures.append("%s: not UTF-8 (%s): %r" % (what, error, data[:200]))
        return None
    try:
        return [json.loads(line) for line in text.splitlines()]
    except json.JSONDecodeError as error:
        failures.append("%s: not JSON (%s): %r" % (what, error, text[:200]))
        return None
