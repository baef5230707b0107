"""`resolve`: the pip-compile run (through a recording stand-in), cleaning,
failure statuses, and the pip fallback resolver against a local index."""
import json
import os
import subprocess
from pathlib import Path

import pytest

from fakes import PIP_TOOLS_VERSIONS, FakeVenv, ResolveEnv, install_pip_tools, write_script
from pykit import SYSTEM_PYTHON, LocalIndex, build_wheel, canonical, make_venv, pip_environment

PYTHON_37 = Path("/root/.pyenv/versions/3.7.16/bin/python")
FLAGS = ["-q", "--no-annotate", "--no-header", "--no-emit-find-links", "--no-emit-index-url",
         "--no-emit-options", "--no-emit-trusted-host"]

# Records its arguments as JSON (and, given a NETRC, that file's path, mode
# and entries as Python's netrc reads them, beside), writes STANDIN_OUTPUT to
# the --output-file when given, and exits with STANDIN_STATUS.
STANDIN = f"""#!{SYSTEM_PYTHON}
import json, netrc, os, sys
args = sys.argv[1:]
with open(os.environ["STANDIN_RECORD"], "w") as record:
    json.dump(args, record)
if "NETRC" in os.environ:
    path = os.environ["NETRC"]
    with open(os.environ["STANDIN_RECORD"] + ".netrc", "w") as record:
        json.dump({{"path": path, "mode": os.stat(path).st_mode & 0o777, "hosts": netrc.netrc(path).hosts}}, record)
content = os.environ.get("STANDIN_OUTPUT")
if content is not None:
    with open(args[args.index("--output-file") + 1], "w") as out:
        out.write(content)
sys.exit(int(os.environ.get("STANDIN_STATUS", "0")))
"""


def system_path_without_pip_compile():
    dirs = [d for d in os.environ.get("PATH", "/usr/bin:/bin").split(os.pathsep)
            if d and not (Path(d) / "pip-compile").exists()]
    return os.pathsep.join(dirs)


def install_standin(directory):
    directory.mkdir(parents=True, exist_ok=True)
    script = directory / "pip-compile"
    script.write_text(STANDIN)
    script.chmod(0o755)
    return script


class StandinEnv:
    """A minimal environment: bin/python and, where asked, the stand-in."""

    def __init__(self, root, location):
        self.root = root
        self.bin = root / "env" / "bin"
        self.bin.mkdir(parents=True)
        (self.bin / "python").symlink_to(SYSTEM_PYTHON)
        other = root / "tools"
        install_standin(self.bin if location == "beside" else other)
        self.record = root / "record.json"
        self.env = pip_environment()
        for key in ("INDEX_USER", "INDEX_PASS", "CONDA_PREFIX", "QUORL_LOG_LEVEL"):
            self.env.pop(key, None)
        self.env.update({
            "VIRTUAL_ENV": str(root / "env"),
            "PATH": os.pathsep.join([str(other), system_path_without_pip_compile()]),
            "STANDIN_RECORD": str(self.record),
            "QUORL_INSTALL_ROOT": str(root / "install"),
        })

    def recorded(self):
        return json.loads(self.record.read_text())

    def recorded_netrc(self):
        return json.loads(Path(f"{self.record}.netrc").read_text())


@pytest.fixture
def standin(tmp_path):
    return StandinEnv(tmp_path, "beside")


@pytest.mark.parametrize("location", ["beside", "path"])
def test_pip_compile_gets_exact_arguments_and_output_is_cleaned(run_tool, tmp_path, location):
    s = StandinEnv(tmp_path, location)
    (tmp_path / "in.txt").write_text("numpy\n")
    (tmp_path / "out").mkdir()
    s.env["STANDIN_OUTPUT"] = "sklearn==0.0.post1\nnumpy==1.19.2\nSklearn==1.0\n"
    result = run_tool(["resolve", "in.txt", "out/pinned.txt", "-i", "u1", "-i", "u2", "-d", "h"],
                      env=s.env, cwd=tmp_path, check=0)
    assert result.stdout == "Generating pinned.txt from in.txt\n"
    assert s.recorded() == ["in.txt", "--resolver=backtracking", *FLAGS, "--output-file", "out/pinned.txt",
                            "--extra-index-url", "u1", "--extra-index-url", "u2", "--trusted-host", "h"]
    assert (tmp_path / "out" / "pinned.txt").read_text() == "numpy==1.19.2\nSklearn==1.0\n"


def test_output_path_ending_in_a_slash_names_its_last_component(run_tool, standin, tmp_path):
    (tmp_path / "in.txt").write_text("numpy\n")
    (tmp_path / "out").mkdir()
    standin.env["STANDIN_OUTPUT"] = "numpy==1.19.2\n"
    result = run_tool(["resolve", "./in.txt", "out/x/"], env=standin.env, cwd=tmp_path, check=0)
    assert result.stdout == "Generating x from in.txt\n"
    args = standin.recorded()
    assert args[args.index("--output-file") + 1] == "out/x"
    assert (tmp_path / "out" / "x").read_text() == "numpy==1.19.2\n"


def test_defaults_use_install_root_and_private_indexes_without_leaking_credentials(run_tool, standin, tmp_path):
    runtime = tmp_path / "install" / "runtime"
    runtime.mkdir(parents=True)
    (runtime / "requirements_quorl_runtime.txt").write_text("numpy\n")
    # Characters that end a URL's user-info or a netrc token, and an entry of
    # the user's own netrc for another host.
    password = 'pa ss"\'/#?@:\\%41x'
    home = tmp_path / "home"
    home.mkdir()
    (home / ".netrc").write_text("machine other.example login carol password c4rol\n")
    standin.env.update({"STANDIN_OUTPUT": "numpy==1.19.2\n", "INDEX_USER": "bob", "INDEX_PASS": password,
                        "QUORL_LOG_LEVEL": "debug", "HOME": str(home)})
    work = tmp_path / "work"
    work.mkdir()
    result = run_tool(["resolve"], env=standin.env, cwd=work, check=0)
    assert result.stdout == "Generating resolved.txt from requirements_quorl_runtime.txt\n"
    args = standin.recorded()
    assert args[0] == str(runtime.resolve() / "requirements_quorl_runtime.txt")
    assert args[2:11] == [*FLAGS, "--output-file", "resolved.txt"]
    host = args[-1]
    # The credentials reach pip-compile through a private netrc only.
    assert args[11:] == ["--extra-index-url", f"https://{host}/repository/pypi-all/simple",
                         "--extra-index-url", f"https://{host}/repository/pypi-snapshot/simple",
                         "--trusted-host", host]
    netrc = standin.recorded_netrc()
    assert netrc["mode"] == 0o600
    assert netrc["hosts"] == {"other.example": ["carol", "", "c4rol"], host: ["bob", "", password]}
    assert not Path(netrc["path"]).parent.exists()
    assert (work / "resolved.txt").read_text() == "numpy==1.19.2\n"
    assert password not in result.stderr


# A user's netrc that Python's netrc module rejects as a whole (git's helper
# writes "protocol"; a truncated entry) is left out, once per run, and the
# run's credentials reach pip-compile and pip all the same.
@pytest.mark.parametrize("users_netrc, fault", [
    ("machine github.com login u password p protocol https\n", "(bad follower token (line 1))"),
    ("machine a.example login a password b\nmachine github.com login u password", "token (after its last line)"),
])
def test_a_users_netrc_python_rejects_costs_no_credentials(run_tool, standin, tmp_path, users_netrc, fault):
    home = tmp_path / "home"
    home.mkdir()
    (home / ".netrc").write_text(users_netrc)
    (tmp_path / "in.txt").write_text("numpy\n")
    standin.env.update({"STANDIN_OUTPUT": "numpy==1.19.2\n", "HOME": str(home), "PIP_RETRIES": "0"})
    result = run_tool(["resolve", "in.txt", "out.txt", "-i", "http://bob:s3cr3t@127.0.0.1:9/simple", "--install"],
                      env=standin.env, cwd=tmp_path, check=1)
    assert result.stderr.splitlines()[-1] == "Error: Error installing dependencies"
    assert standin.recorded_netrc()["hosts"] == {"127.0.0.1": ["bob", "", "s3cr3t"]}
    [warning] = [line for line in result.stderr.splitlines() if ".netrc" in line]
    assert warning.startswith(f"WARNING: {home / '.netrc'} does not suit Python's netrc module of "), warning
    assert fault in warning and "its entries are left out" in warning
    assert "'" not in warning.replace("Python's", ""), "the parser's token, perhaps a password, is not shown"


def test_a_carriage_return_in_a_password_is_refused(run_tool, standin, tmp_path):
    (tmp_path / "in.txt").write_text("numpy\n")
    result = run_tool(["resolve", "in.txt", "out.txt", "-i", "http://bob:pa%0Dss@127.0.0.1:9/simple"],
                      env=standin.env, cwd=tmp_path, check=1)
    assert result.stderr.splitlines() == ["Error: The credentials for 127.0.0.1 hold a carriage return, which no netrc "
                                          "file carries (pip would read a newline in its place): refusing to send "
                                          "pip other credentials"]
    assert not standin.record.exists()


@pytest.mark.skipif(not PYTHON_37.exists(), reason="no Python 3.7 here")
def test_python_before_3_11_reads_the_credentials_as_given(run_tool, tmp_path):
    # Python's netrc module before 3.11 keeps the quotes of a quoted token.
    s = StandinEnv(tmp_path, "beside")
    (s.bin / "python").unlink()
    (s.bin / "python").symlink_to(PYTHON_37)
    (s.bin / "pip-compile").write_text(STANDIN.replace(SYSTEM_PYTHON, str(PYTHON_37), 1))
    (tmp_path / "in.txt").write_text("numpy\n")
    s.env["STANDIN_OUTPUT"] = "numpy==1.19.2\n"
    run_tool(["resolve", "in.txt", "out.txt", "-i", "http://bob:s3cr3t@127.0.0.1:9/simple"], env=s.env, cwd=tmp_path,
             check=0)
    assert s.recorded_netrc()["hosts"] == {"127.0.0.1": ["bob", None, "s3cr3t"]}


@pytest.mark.parametrize("status", [2, 3])
def test_failing_pip_compile_ends_with_its_status_after_the_error_log(run_tool, standin, tmp_path, status):
    (tmp_path / "in.txt").write_text("numpy\n")
    standin.env.update({"STANDIN_STATUS": str(status), "STANDIN_OUTPUT": "sklearn==1.0\nnumpy>=1\n"})
    result = run_tool(["resolve", "in.txt", "pinned.txt", "--install"], env=standin.env, cwd=tmp_path)
    assert result.returncode == status
    assert result.stdout == "Generating pinned.txt from in.txt\n"
    assert "An error happened processing the input .in file in.txt" in result.stderr
    # Neither cleaned nor read back, and nothing installed.
    assert (tmp_path / "pinned.txt").read_text() == "sklearn==1.0\nnumpy>=1\n"


def test_unpinned_resolver_output_fails_with_status_1(run_tool, standin, tmp_path):
    (tmp_path / "in.txt").write_text("numpy\n")
    standin.env["STANDIN_OUTPUT"] = "numpy==1.0\nscipy>=1.0\n"
    result = run_tool(["resolve", "in.txt", "pinned.txt"], env=standin.env, cwd=tmp_path, check=1)
    assert "Requirement scipy>=1.0 is not pinned" in result.stderr


# --- the pip fallback, for real, against wheels served on 127.0.0.1 --------

@pytest.fixture(scope="module")
def index(tmp_path_factory):
    wheels = tmp_path_factory.mktemp("wheels")
    build_wheel(wheels, "alpha", "1.0", requires=["beta>=1.0", "Zeta_Pkg[fast]"])
    build_wheel(wheels, "beta", "1.0")
    build_wheel(wheels, "beta", "2.0")
    build_wheel(wheels, "Zeta_Pkg", "0.3", extras={"fast": ["gamma==1.1"]})
    build_wheel(wheels, "gamma", "1.1", requires=["setuptools"])
    build_wheel(wheels, "Delta", "1.0", extras={"viz": ["beta"], "all": []})
    build_wheel(wheels, "setuptools", "99.0")
    with LocalIndex(wheels) as local:
        yield local


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    return make_venv(tmp_path_factory.mktemp("fallback") / "venv")


def venv_env(venv, index):
    env = venv.env()
    env["PATH"] = os.pathsep.join([str(venv.bin), system_path_without_pip_compile()])
    env["PIP_INDEX_URL"] = index.url
    return env


def installed_versions(venv):
    script = ("import importlib.metadata as m, json; "
              "print(json.dumps({d.metadata['Name']: d.version for d in m.distributions()}))")
    out = subprocess.run([str(venv.python), "-c", script], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def test_pip_fallback_pins_and_installs_into_a_fresh_venv(run_tool, venv, index, tmp_path):
    (tmp_path / "in.txt").write_text("# roots\nalpha\ndelta[viz,all]\n")
    result = run_tool(["resolve", "in.txt", "pinned.txt", "-i", index.url, "-d", "127.0.0.1", "--install"],
                      env=venv_env(venv, index), cwd=tmp_path, check=0)
    assert result.stdout == "Generating pinned.txt from in.txt\nInstalling dependencies...\n"
    assert "pip-compile" in result.stderr and "pip's own resolver" in result.stderr
    # The lines pip-compile writes: extras asked of a package (by the input or
    # a requirement) kept, setuptools commented out at the end.
    assert (tmp_path / "pinned.txt").read_text() == (
        "alpha==1.0\nbeta==2.0\ndelta[all,viz]==1.0\ngamma==1.1\nzeta-pkg[fast]==0.3\n\n"
        "# The following packages are considered to be unsafe in a requirements file:\n# setuptools\n")
    installed = installed_versions(venv)
    for name, version in {"alpha": "1.0", "beta": "2.0", "gamma": "1.1", "Zeta_Pkg": "0.3"}.items():
        assert installed.get(name) == version, installed


def test_pip_fallback_failure_ends_with_pips_status(run_tool, venv, index, tmp_path):
    (tmp_path / "in.txt").write_text("alpha\nno-such-package\n")
    result = run_tool(["resolve", "in.txt", "pinned.txt", "-i", index.url, "-d", "127.0.0.1"],
                      env=venv_env(venv, index), cwd=tmp_path)
    assert result.returncode == 1
    assert result.stdout == "Generating pinned.txt from in.txt\n"
    assert "An error happened processing the input .in file in.txt" in result.stderr
    assert not (tmp_path / "pinned.txt").exists()


def test_failed_install_shows_pips_error_without_credentials(run_tool, venv, index, tmp_path):
    # pip-compile on PATH hands back a pin that the index cannot serve.
    tools = tmp_path / "tools"
    install_standin(tools)
    env = venv_env(venv, index)
    env["PATH"] = os.pathsep.join([str(tools), env["PATH"]])
    env.update({"STANDIN_RECORD": str(tmp_path / "record.json"), "STANDIN_OUTPUT": "beta==7.0\n"})
    (tmp_path / "in.txt").write_text("beta\n")
    secret_url = index.url.replace("http://", "http://bob:s3cr3t@")
    result = run_tool(["resolve", "in.txt", "pinned.txt", "-i", secret_url, "-d", "127.0.0.1", "--install"],
                      env=env, cwd=tmp_path, check=1)
    assert result.stdout == "Generating pinned.txt from in.txt\nInstalling dependencies...\n"
    lines = result.stderr.splitlines()
    assert lines[-1] == "Error: Error installing dependencies"
    assert any("beta==7.0" in line for line in lines[:-1]), result.stderr
    assert "s3cr3t" not in result.stderr


# --- pip-compile 7.x as each version writes, and which one runs -------------

# One resolution of the product's roots, the same for every version.
RESOLUTION = {
    "corvaneth-quorl-tessaly": {"version": "2.1.0", "extras": ["viz", "all"], "via": ["-r in.txt"]},
    "corvaneth-quorl-glimwork": {"version": "1.0", "via": ["-r in.txt"]},
    "Corvaneth_Quorl_Glimwork-Internal": {"version": "1.0", "via": ["corvaneth-quorl-glimwork"]},
    "corvaneth-quorl-ravelin-interface": {"version": "1.0", "via": ["corvaneth-quorl-tessaly"]},
    "numpy": {"version": "1.19.2", "via": ["corvaneth-quorl-tessaly", "pandas"]},
    "pandas": {"version": "1.1.5", "via": ["corvaneth-quorl-tessaly"]},
    "sklearn": {"version": "0.0.post1", "via": ["-r in.txt"]},
    "setuptools": {"version": "68.0.0", "via": ["numpy"]},
}
CLEANED = ("corvaneth-quorl-glimwork==1.0\ncorvaneth-quorl-glimwork-internal==1.0\n"
           "corvaneth-quorl-ravelin-interface==1.0\ncorvaneth-quorl-tessaly[all,viz]==2.1.0\nnumpy==1.19.2\n"
           "pandas==1.1.5\n\n# The following packages are considered to be unsafe in a requirements file:\n"
           "# setuptools\n")


@pytest.mark.parametrize("version", PIP_TOOLS_VERSIONS)
def test_each_pip_compile_7_gives_the_same_pinned_file_and_pins(run_tool, tmp_path, version):
    # The environment's pip-tools runs as a module, ahead of a pip-compile on
    # PATH of the same interpreter (which would fail); the previous file had
    # CRLF line ends, which pip-compile keeps.
    venv = FakeVenv(tmp_path / "venv")
    install_pip_tools(venv, version, script=False)
    tools = tmp_path / "tools"
    tools.mkdir()
    write_script(tools / "pip-compile", f"#!{SYSTEM_PYTHON}\nimport sys; sys.exit(3)\n")
    (tmp_path / "in.txt").write_text("corvaneth-quorl-tessaly[viz,all]\ncorvaneth-quorl-glimwork\nsklearn\n")
    (tmp_path / "pinned.txt").write_bytes(b"numpy==1.0\r\n")
    env = venv.env(STANDIN_RESOLUTION=json.dumps(RESOLUTION), STANDIN_RECORD=tmp_path / "record.json",
                   PATH=os.pathsep.join([str(tools), system_path_without_pip_compile()]))
    run_tool(["resolve", "in.txt", "pinned.txt"], env=env, cwd=tmp_path, check=0)
    assert json.loads((tmp_path / "record.json").read_text())[:3] == ["compile", "in.txt", "--resolver=backtracking"]
    assert (tmp_path / "pinned.txt").read_bytes() == CLEANED.encode()
    # The pins read back, as the release file lists them one by one.
    run_tool(["release", "pinned.txt", "release.json"], env=env, cwd=tmp_path, check=0)
    release = json.loads((tmp_path / "release.json").read_text())
    pins = {name: pin["version"] for name, pin in RESOLUTION.items() if name not in ("sklearn", "setuptools")}
    for name, version_pinned in pins.items():
        assert release[canonical(name)] == [f"{canonical(name)}=={version_pinned}"], release


@pytest.mark.skipif(not PYTHON_37.exists(), reason="no Python 3.7 here")
def test_pip_compile_on_path_for_another_python_is_set_aside_for_the_environments_pip(run_tool, tmp_path):
    env = ResolveEnv(tmp_path, pip_compile=False)
    tools = tmp_path / "tools"
    tools.mkdir()
    write_script(tools / "pip-compile", f"#!{PYTHON_37}\nimport sys; sys.exit(3)\n")
    variables = env.env(FAKE_PIP="report", FAKE_PINS="numpy==1.19.2,zipp==3.15.0")
    variables["PATH"] = os.pathsep.join([str(tools), variables["PATH"]])
    result = run_tool(["resolve", "in.txt", "out.txt"], env=variables, cwd=env.work, check=0)
    [warning] = result.stderr.splitlines()
    assert warning.startswith(f"WARNING: pip-compile on PATH ({tools / 'pip-compile'}) runs on {PYTHON_37}, "), warning
    assert "python_full_version 3.7.16 against 3.11" in warning and str(env.bin / "python") in warning
    assert (env.work / "out.txt").read_text() == "numpy==1.19.2\nzipp==3.15.0\n"
