#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The printer application's service as it is installed.

  service_test.py settings (--root ROOT | --build BUILD --cmake CMAKE) [--analyze]
      Reads the unit installed under ROOT (or installed from the build
      folder BUILD into a temporary folder) and checks that it runs the
      server as its own system user, confined, writing only its own
      folders, with the local socket where root's command line finds it;
      with --analyze, also that systemd-analyze rates it below 3.0, and
      prints the rating.

  service_test.py run --build BUILD --cmake CMAKE --source SOURCE
      As root: installs the build into a temporary folder and starts the
      server as the installed unit would (systemd is not needed): its user
      and groups (setpriv), its state and runtime folders made as systemd
      makes them, its environment, umask and the link of ExecStartPre=, in
      a mount namespace of its own with a private /tmp, empty /home and
      /root and the system read-only but for its folders. Root's command
      line then adds a printer, prints the example job to a file, lists
      printers and jobs, cancels a held job and shuts the server down;
      nobody is refused the socket; no other server of the program ever
      appears.
"""
import argparse
import os
import pwd
import grp
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

UNIT = "lib/systemd/system/zedron-printer-app.service"
SYSUSERS = "usr/lib/sysusers.d/zedron-printer-app.conf"
PROGRAM = "zedron-printer-app"
RATING_LIMIT = 3.0


def fail(message):
    sys.exit("service test: " + message)


def read_unit(text):
    """The unit's settings: {(section, key): [values]}, in order."""
    settings = {}
    section = None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = line.strip("[]")
            continue
        key, _, value = line.partition("=")
        settings.setdefault((section, key.strip()), []).append(value.strip())
    return settings


def one(settings, key, section="Service"):
    values = settings.get((section, key))
    if not values:
        fail("the unit has no %s=" % key)
    return values[-1]


def words_of(settings, key):
    """The words of a setting that may be given several times; an empty
    value empties the list, as systemd reads it."""
    words = []
    for value in settings.get(("Service", key), []):
        words = [] if value == "" else words + value.split()
    return words


def read_environment(settings):
    environment = {}
    for value in settings.get(("Service", "Environment"), []):
        for assignment in shlex.split(value):
            name, _, text = assignment.partition("=")
            environment[name] = text
    return environment


def expand_command(line, environment):
    """A command line of the unit, split and expanded as systemd does:
    $NAME as a word of its own becomes the variable's words, ${NAME} its
    text. Returns (prefixes, words)."""
    prefixes = re.match(r"[-+@!:]*", line).group(0)
    words = []
    for word in shlex.split(line[len(prefixes):]):
        whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if whole:
            words += environment.get(whole.group(1), "").split()
        else:
            words.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}",
                                lambda match: environment.get(match.group(1), ""), word))
    return prefixes, words


def server_options(words):
    options = {}
    for index, word in enumerate(words):
        if word == "-o" and index + 1 < len(words):
            name, _, value = words[index + 1].partition("=")
            options[name] = value
    return options


def sysusers_users(path):
    users = {}
    with open(path) as source:
        for line in source:
            fields = shlex.split(line, comments=True)
            if len(fields) >= 2 and fields[0] == "u":
                users[fields[1]] = fields
    return users


def install(build, cmake, destination):
    environment = dict(os.environ, DESTDIR=destination)
    for component in ["programs", "printer_app"]:
        subprocess.run([cmake, "--install", build, "--prefix", "/usr", "--component", component],
                       env=environment, check=True, stdout=subprocess.DEVNULL)


def link_paths(settings, environment):
    """The link that ExecStartPre= makes, and the one ExecStopPost=
    removes: (target, link, removed)."""
    made = None
    for line in settings.get(("Service", "ExecStartPre"), []):
        prefixes, words = expand_command(line, environment)
        if "+" in prefixes and os.path.basename(words[0]) == "ln" and len(words) >= 3:
            made = (words[-2], words[-1])
    removed = None
    for line in settings.get(("Service", "ExecStopPost"), []):
        prefixes, words = expand_command(line, environment)
        if "+" in prefixes and os.path.basename(words[0]) == "rm":
            removed = words[-1]
    if made is None:
        fail("the unit's ExecStartPre= makes no link (as root, '+') for the local socket")
    return made[0], made[1], removed


def check_settings(root, analyze):
    unit_path = os.path.join(root, UNIT)
    with open(unit_path) as source:
        settings = read_unit(source.read())
    expected = {
        "Type": "simple", "NoNewPrivileges": "yes", "ProtectSystem": "strict",
        "ProtectHome": "yes", "PrivateTmp": "yes", "StateDirectoryMode": "0700",
        "UMask": "0077", "DevicePolicy": "closed", "RestrictSUIDSGID": "yes",
        "ProtectKernelModules": "yes", "ProtectKernelTunables": "yes",
        "ProtectControlGroups": "yes", "RestrictNamespaces": "yes",
        "CapabilityBoundingSet": "", "AmbientCapabilities": "",
    }
    for key, value in expected.items():
        if one(settings, key) != value:
            fail("%s: %s=%s, not %s" % (unit_path, key, one(settings, key), value))
    if one(settings, "WantedBy", "Install") != "multi-user.target":
        fail("%s: not wanted by multi-user.target" % unit_path)

    # Its own system user, which the package makes, in the group lp for USB
    # printers (PrivateDevices= would hide them; only USB devices open).
    user = one(settings, "User")
    if user in ("root", "0", ""):
        fail("%s runs the server as root" % unit_path)
    users = sysusers_users(os.path.join(root, SYSUSERS))
    if user not in users:
        fail("%s runs as %s, which %s does not make" % (unit_path, user, SYSUSERS))
    if one(settings, "Group") != user:
        fail("%s runs in the group %s, not its user's own" % (unit_path, one(settings, "Group")))
    if words_of(settings, "SupplementaryGroups") != ["lp"]:
        fail("%s: SupplementaryGroups=%s, not lp" %
             (unit_path, words_of(settings, "SupplementaryGroups")))
    if settings.get(("Service", "PrivateDevices"), ["no"])[-1] not in ("no", "false"):
        fail("%s hides the USB printers (PrivateDevices=)" % unit_path)
    devices = sorted(settings.get(("Service", "DeviceAllow"), []))
    if devices != ["char-usb rw", "char-usb_device rw"]:
        fail("%s opens other devices than USB printers: %s" % (unit_path, devices))
    families = sorted(words_of(settings, "RestrictAddressFamilies"))
    if families != ["AF_INET", "AF_INET6", "AF_NETLINK", "AF_UNIX"]:
        fail("%s: RestrictAddressFamilies=%s" % (unit_path, " ".join(families)))
    if "~@privileged" not in settings.get(("Service", "SystemCallFilter"), []):
        fail("%s lets the server make privileged system calls" % unit_path)

    # It writes only its own folders: the state folder (state file and
    # spool) and the runtime folder (the local socket).
    for key in ["ReadWritePaths", "ReadWriteDirectories", "LogsDirectory", "CacheDirectory",
                "ConfigurationDirectory", "DynamicUser"]:
        if ("Service", key) in settings:
            fail("%s has %s=" % (unit_path, key))
    state = "/var/lib/" + one(settings, "StateDirectory")
    runtime = "/run/" + one(settings, "RuntimeDirectory")
    environment = read_environment(settings)
    if "ZEDRON_SERVER_OPTIONS" not in environment:
        fail("%s gives no ZEDRON_SERVER_OPTIONS for a drop-in to change" % unit_path)
    _, start = expand_command(one(settings, "ExecStart"), {})
    if start[0] != "/usr/bin/" + PROGRAM or start[1] != "server":
        fail("%s does not start %s server: %s" % (unit_path, PROGRAM, start))
    options = server_options(start)
    for name, folder in [("state-file", state), ("spool-directory", state),
                         ("local-socket", runtime)]:
        if os.path.dirname(options.get(name, "")) != folder:
            fail("%s: %s=%s is not in %s" % (unit_path, name, options.get(name), folder))
    if options.get("server-port") != "8000":
        fail("%s does not fix the port at 8000, where a server run as root listens" % unit_path)
    if options.get("log-file") != "-":
        fail("%s does not log into the journal" % unit_path)
    if not one(settings, "ExecStart").endswith(" $ZEDRON_SERVER_OPTIONS"):
        fail("%s does not pass ZEDRON_SERVER_OPTIONS to the server" % unit_path)

    # Root's command line looks at /run/NAME.sock: a link to the socket.
    target, link, removed = link_paths(settings, environment)
    if link != "/run/%s.sock" % PROGRAM:
        fail("%s links %s, not /run/%s.sock" % (unit_path, link, PROGRAM))
    if os.path.normpath(os.path.join(os.path.dirname(link), target)) != options["local-socket"]:
        fail("%s links %s to %s, not to the socket %s" %
             (unit_path, link, target, options["local-socket"]))
    if removed != link:
        fail("%s does not remove %s when the server stops" % (unit_path, link))

    if analyze:
        result = subprocess.run(["systemd-analyze", "security", "--offline=yes", unit_path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        found = re.search(r"Overall exposure level for \S+: ([0-9.]+)", result.stdout)
        if found is None:
            fail("systemd-analyze security did not rate %s:\n%s" % (unit_path, result.stdout))
        rating = float(found.group(1))
        if rating >= RATING_LIMIT:
            fail("systemd-analyze rates %s %.1f, not below %.1f:\n%s" %
                 (unit_path, rating, RATING_LIMIT, result.stdout))
        print("service test: systemd-analyze security --offline=yes rates %s %.1f" %
              (unit_path, rating))
    print("service test: the settings of %s are as they should be" % unit_path)


def program_processes(name):
    """The processes whose program is called NAME: [(pid, argv)]."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as source:
                argv = source.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0].decode(errors="replace")) == name:
            found.append((int(entry), [word.decode(errors="replace") for word in argv if word]))
    return found


def process_status(pid):
    status = {}
    with open("/proc/%d/status" % pid) as source:
        for line in source:
            key, _, value = line.partition(":")
            status[key] = value.split()
    return status


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def socket_answers(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def run_service(build, cmake, source):
    if os.geteuid() != 0:
        fail("run needs root")
    # Outside /tmp, /home and /root, which the server does not see (a clone
    # and its build folder may well be in one of them).
    work = tempfile.mkdtemp(prefix="zedron-service-test-", dir="/var/tmp")
    os.chmod(work, 0o755)
    name = "zpa-service-%d" % os.getpid()
    made = []  # folders and links outside WORK, removed at the end
    server = None
    try:
        destination = os.path.join(work, "root")
        install(build, cmake, destination)
        # The unit as installed, for a program of this run's own name, so
        # that its folders and socket are this run's.
        with open(os.path.join(destination, UNIT)) as unit_file:
            text = re.sub(r"(?<![\w_])" + re.escape(PROGRAM) + r"\b", name, unit_file.read())
        settings = read_unit(text)
        program = os.path.join(destination, "usr/lib/zedron", PROGRAM)
        command = os.path.join(destination, "usr/bin", name)
        os.symlink("../lib/zedron/" + PROGRAM, command)

        # The unit's user, made as the package makes it.
        subprocess.run(["systemd-sysusers", os.path.join(destination, SYSUSERS)], check=True)
        user = pwd.getpwnam(one(settings, "User"))
        group = grp.getgrnam(one(settings, "Group"))
        groups = [grp.getgrnam(entry).gr_gid for entry in words_of(settings, "SupplementaryGroups")]

        # Its folders, as systemd makes them before the server starts.
        state = "/var/lib/" + one(settings, "StateDirectory")
        runtime = "/run/" + one(settings, "RuntimeDirectory")
        for folder, mode in [(state, one(settings, "StateDirectoryMode")),
                             (runtime, one(settings, "RuntimeDirectoryMode"))]:
            if os.path.lexists(folder):
                fail("%s is there already" % folder)
            os.mkdir(folder)
            made.append(folder)
            os.chown(folder, user.pw_uid, group.gr_gid)
            os.chmod(folder, int(mode, 8))

        # A folder for file output, as the drop-in of docs/printer-app.md gives it.
        output = os.path.join(work, "output")
        os.mkdir(output, 0o755)
        os.chown(output, user.pw_uid, group.gr_gid)
        printed = os.path.join(output, "office.prn")
        open(printed, "wb").close()
        os.chown(printed, user.pw_uid, group.gr_gid)
        port = free_port()
        environment = read_environment(settings)
        environment["ZEDRON_SERVER_OPTIONS"] = "-o server-port=%d -o file-device-folder=%s" % (
            port, output)
        # What systemd sets for a service with a user and these folders.
        environment.update(PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                           HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name,
                           SHELL=user.pw_shell, STATE_DIRECTORY=state, RUNTIME_DIRECTORY=runtime)

        # A build with the sanitizers keeps their options, and their
        # suppressions for what PAPPL and libcups keep until exit.
        sanitizers = {key: os.environ[key] for key in ["ASAN_OPTIONS", "UBSAN_OPTIONS"]
                      if key in os.environ}
        # A copy in WORK: the source tree may be where the server sees nothing.
        suppressions = os.path.join(work, "lsan-suppressions.txt")
        shutil.copyfile(os.path.join(source, "testing/lsan-suppressions.txt"), suppressions)
        os.chmod(suppressions, 0o644)
        sanitizers["LSAN_OPTIONS"] = "suppressions=" + suppressions
        environment.update(sanitizers)
        target, link, removed = link_paths(settings, environment)
        for line in settings.get(("Service", "ExecStartPre"), []):
            subprocess.run(expand_command(line, environment)[1], check=True)
        made.append(link)
        _, start = expand_command(one(settings, "ExecStart"), environment)
        if start[0] != "/usr/bin/" + name:
            fail("the unit starts %s" % start[0])
        start[0] = command

        # The server's confinement that a mount namespace can show: its own
        # /tmp, no homes, everything read-only but its own folders and the
        # drop-in's (ReadWritePaths=).
        confine = ("set -e; mount -t tmpfs -o mode=1777 tmpfs /tmp; mount -t tmpfs tmpfs /home; "
                   "mount -t tmpfs tmpfs /root; umask \"$1\"; shift; "
                   "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$1\"; shift; done; shift; "
                   "mount -o remount,bind,ro /; exec \"$@\"")
        log = open(os.path.join(work, "server.log"), "wb")
        server = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", confine, "sh",
             one(settings, "UMask"), state, runtime, output, "--",
             "setpriv", "--reuid=%d" % user.pw_uid,
             "--regid=%d" % group.gr_gid, "--groups=" + ",".join(str(gid) for gid in groups),
             "--no-new-privs", "--bounding-set=-all", "--inh-caps=-all", "--"] + start,
            env=environment, cwd="/", stdin=subprocess.DEVNULL, stdout=log, stderr=log)

        def server_log():
            with open(os.path.join(work, "server.log"), errors="replace") as source:
                return source.read()

        deadline = time.monotonic() + 20
        while not socket_answers(link):
            if server.poll() is not None or time.monotonic() > deadline:
                fail("the server did not answer on %s:\n%s" % (link, server_log()))
            time.sleep(0.1)

        # The drop-in's port wins over the unit's.
        with socket.create_connection(("127.0.0.1", port), timeout=10):
            pass
        # The server runs as the unit's user and groups, with no privilege.
        servers = program_processes(name)
        if len(servers) != 1 or "server" not in servers[0][1]:
            fail("not one server of the program: %s" % servers)
        status = process_status(servers[0][0])
        if status["Uid"] != [str(user.pw_uid)] * 4 or status["Gid"] != [str(group.gr_gid)] * 4:
            fail("the server runs as %s/%s" % (status["Uid"], status["Gid"]))
        if sorted(status.get("Groups", [])) != sorted(str(gid) for gid in groups):
            fail("the server has the groups %s" % status.get("Groups"))
        for key in ["CapEff", "CapPrm", "CapBnd", "CapAmb"]:
            if int(status[key][0], 16) != 0:
                fail("the server has capabilities (%s %s)" % (key, status[key][0]))
        if status["NoNewPrivs"] != ["1"]:
            fail("the server may gain privileges")
        socket_path = os.path.normpath(os.path.join(os.path.dirname(link), target))
        info = os.lstat(socket_path)
        if (info.st_uid, info.st_mode & 0o777) != (user.pw_uid, 0o600):
            fail("the socket %s is owned by %d with mode %o" %
                 (socket_path, info.st_uid, info.st_mode & 0o777))
        if os.lstat(link).st_uid != 0 or os.readlink(link) != target:
            fail("%s is not root's link to %s" % (link, target))

        def client(*words, user_words=None, expect=0):
            argv = (user_words or []) + [command] + list(words)
            result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=60,
                                    env=dict(os.environ, **sanitizers))
            if result.returncode != expect:
                fail("%s exited with %d, not %d:\n%s\n%s" %
                     (" ".join(words), result.returncode, expect, result.stdout, server_log()))
            others = [entry for entry in program_processes(name) if entry[0] != servers[0][0]]
            if others:
                fail("%s left another server of the program: %s" % (" ".join(words), others))
            return result.stdout

        # Root's command line administers the service; nobody may not.
        client("add", "-d", "office", "-m", "zedron", "-v", "file://" + printed)
        if "office" not in client("printers"):
            fail("printers does not list office")
        refused = client("printers", expect=1, user_words=[
            "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"])
        if "administrator" not in refused:
            fail("nobody was not told that the socket is the administrator's: " + refused)
        client("add", "-d", "intruder", "-m", "zedron", "-v", "socket://127.0.0.1:9", expect=1,
               user_words=["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"])
        client("submit", "-d", "office", os.path.join(source, "examples/typical.spl"))
        client("jobs", "-d", "office")
        with open(os.path.join(source, "examples/typical.prn"), "rb") as expected_file:
            expected = expected_file.read()
        deadline = time.monotonic() + 60
        while True:
            with open(printed, "rb") as printed_file:
                got = printed_file.read()
            if got == expected:
                break
            if time.monotonic() > deadline:
                fail("the job printed %d bytes, not the %d of typical.prn:\n%s" %
                     (len(got), len(expected), server_log()))
            time.sleep(0.2)
        if "intruder" in client("printers"):
            fail("nobody added a printer")
        # A held job, cancelled by root.
        submitted = client("submit", "-d", "office", "-o", "job-hold-until=indefinite",
                           os.path.join(source, "examples/typical.spl")).split()
        job = submitted[-1].rpartition("-")[2] if submitted else ""
        if not job.isdigit() or "pending-held" not in client("jobs", "-d", "office"):
            fail("the held job %s is not listed as held" % submitted)
        client("cancel", "-d", "office", "-j", job)
        if not re.search(r"(?m)^%s +canceled\b" % job, client("jobs", "-d", "office")):
            fail("job %s was not cancelled" % job)
        client("shutdown")
        try:
            exit_status = server.wait(timeout=90)
        except subprocess.TimeoutExpired:
            fail("the server did not stop after shutdown")
        server = None
        if exit_status != 0:
            fail("the server exited with %d:\n%s" % (exit_status, server_log()))
        for line in settings.get(("Service", "ExecStopPost"), []):
            subprocess.run(expand_command(line, environment)[1], check=True)
        if os.path.lexists(socket_path) or os.path.lexists(link):
            fail("the socket or its link stayed after the server stopped")
        if program_processes(name):
            fail("a server of the program is still running: %s" % program_processes(name))

        # What it wrote is in its state folder, and its own.
        options = server_options(start)
        for path in [options["state-file"], options["spool-directory"]]:
            if not os.path.exists(path) or os.stat(path).st_uid != user.pw_uid:
                fail("%s is not the server's" % path)
        print("service test: the server ran as %s (groups %s), confined; root's command line "
              "administered it" %
              (user.pw_name, ",".join(words_of(settings, "SupplementaryGroups"))))
    finally:
        if server is not None:
            server.kill()
            server.wait()
        for path in reversed(made):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            elif os.path.lexists(path):
                os.unlink(path)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["settings", "run"])
    parser.add_argument("--root")
    parser.add_argument("--build")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--source")
    parser.add_argument("--analyze", action="store_true")
    arguments = parser.parse_args()
    for name in ["root", "build", "source"]:
        if getattr(arguments, name):
            setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    if arguments.mode == "run":
        run_service(arguments.build, arguments.cmake, arguments.source)
    elif arguments.root:
        check_settings(arguments.root, arguments.analyze)
    else:
        with tempfile.TemporaryDirectory(prefix="zedron-unit-") as root:
            install(arguments.build, arguments.cmake, root)
            check_settings(root, arguments.analyze)


if __name__ == "__main__":
    main()
