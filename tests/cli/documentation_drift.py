# SPDX-License-Identifier: MIT
"""documentation_drift.py RS204 MAN_PAGE TOOL_PAGE: every option that a command's --help shows is
described in the man page, in an OPTIONS subsection that names that command ("Options of decode and
check"), and appears in docs/tool.md; every command has its SYNOPSIS.  Fails listing what is
missing, so that neither page drifts from the parser."""

import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_options(tool, *command):
    """The options of `rs204 [COMMAND] --help`, from the lines that declare them."""
    text = subprocess.run([tool, *command, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    in_options = False
    for line in text.splitlines():
        if line.endswith(":") and not line.startswith(" "):
            in_options = line == "Options:"
            continue
        if in_options and line.startswith("  ") and not line.startswith("   "):
            declared = line.split("  ")[1] if line.count("  ") > 1 else line.strip()
            options.update(name for name in re.findall(r"--?[A-Za-z][\w-]*", declared.split(" ")[0]))
    return options


def plain_roff(text):
    """The man page's text without its escapes: \\- as -, fonts and zero-width marks dropped."""
    text = text.replace("\\-", "-")
    return re.sub(r"\\f[BIRP]|\\c|\\&", "", text)


def man_sections(page):
    """{command: text of every OPTIONS subsection naming it} and the SYNOPSIS text."""
    per_command, synopsis = {}, ""
    current, heading = None, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            heading, current = line[4:].strip(), None
            continue
        if heading == "SYNOPSIS":
            synopsis += line + "\n"
        if heading == "OPTIONS" and line.startswith(".SS Options of "):
            names = re.split(r", | and ", line[len(".SS Options of "):].strip())
            current = [name.strip() for name in names]
            continue
        if current:
            for name in current:
                per_command[name] = per_command.get(name, "") + line + "\n"
    return per_command, synopsis


def main():
    tool, man_path, tool_page_path = sys.argv[1:4]
    page = plain_roff(open(man_path, encoding="utf-8").read())
    tool_page = open(tool_page_path, encoding="utf-8").read()
    per_command, synopsis = man_sections(page)
    commands = re.findall(r"^  (\w+) {2,}", subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout, re.M)
    assert commands, "rs204 --help lists no commands"
    missing = []
    for option in sorted(help_options(tool)):
        if option not in OPTION.findall(page):
            missing.append(f"rs204 {option}: not in the man page")
    for command in commands:
        described = set(OPTION.findall(per_command.get(command, "")))
        if f".B {command}" not in synopsis:
            missing.append(f"rs204 {command}: no SYNOPSIS in the man page")
        for option in sorted(help_options(tool, command)):
            if option not in described:
                missing.append(f"rs204 {command} {option}: not under an OPTIONS subsection of the man page naming {command}")
            if option not in OPTION.findall(tool_page):
                missing.append(f"rs204 {command} {option}: not in docs/tool.md")
    for line in missing:
        print(line, file=sys.stderr)
    print(f"{len(commands)} commands; {len(missing)} options undocumented")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
