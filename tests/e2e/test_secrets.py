"""Index URLs carry credentials: no line the tool writes (output, warnings,
errors, debug lines, pip's error lines it passes on) shows a password, even
one written with the characters that end a URL's host part."""
import glob
import tempfile
from pathlib import Path
from urllib.parse import quote

import pytest

from fakes import FakeVenv, ResolveEnv, run_bytes
from pykit import LocalIndex, build_wheels, make_venv, record_argv

PASSWORD = "s3cr3t/p@ss#w?rd"
SECRET_URL = f"https://bob:{PASSWORD}@pypi.example.internal/repository/pypi-all/simple"
SHOWN_URL = "https://bob:****@pypi.example.internal/repository/pypi-all/simple"


def shown(result):
    return (result.stdout + result.stderr).decode("utf-8")


def assert_hidden(result):
    text = shown(result)
    for piece in (PASSWORD, "s3cr3t", "p@ss", "w?rd"):
        assert piece not in text, text


@pytest.fixture
def resolve_env(tmp_path):
    env = ResolveEnv(tmp_path)
    (tmp_path / "pinned.txt").write_text("numpy==1.19.2\n")
    return env


def resolve(exe, env, args, **extra):
    return run_bytes(exe, ["resolve", *args], env.env(QUORL_LOG_LEVEL="debug", **extra), cwd=env.work)


def install_root(tmp_path):
    root = tmp_path / "install" / "runtime"
    root.mkdir(parents=True)
    (root / "requirements_quorl_runtime.txt").write_text("numpy\n")
    return tmp_path / "install"


def test_default_indexes_from_the_environment_stay_hidden(exe, resolve_env, tmp_path):
    # The default indexes are built from INDEX_USER / INDEX_PASS; pip fails
    # and names every index it was given: none with credentials.
    result = resolve(exe, resolve_env, ["--install"], INDEX_USER="bob", INDEX_PASS=PASSWORD,
                     QUORL_INSTALL_ROOT=install_root(tmp_path), STANDIN_COPY=tmp_path / "pinned.txt", FAKE_PIP="fail")
    assert result.returncode == 1
    assert_hidden(result)
    assert "/repository/pypi-all/simple" in shown(result) and "bob" not in shown(result)
    assert shown(result).splitlines()[-1] == "Error: Error installing dependencies"


# pip's error line quotes a URL with a password that white space or a quote
# would end; and pip writes one 10 MB line.
QUOTED_PASSWORD = 'pa"ss wo\'rd'
@pytest.mark.parametrize("says, times", ids=["quote-and-space", "10-MB-line"], argvalues=[
    (f"ERROR: 401 from https://alice:{QUOTED_PASSWORD}@pypi.example.internal/simple", 1),
    (f"https://alice:{QUOTED_PASSWORD}@h " + "x" * 1000, 10_000),
])
def test_pips_error_lines_are_passed_on_without_passwords_and_bounded(exe, resolve_env, tmp_path, says, times):
    result = resolve(exe, resolve_env, ["--install"], INDEX_USER="alice", INDEX_PASS=QUOTED_PASSWORD,
                     QUORL_INSTALL_ROOT=install_root(tmp_path), STANDIN_COPY=tmp_path / "pinned.txt",
                     FAKE_PIP="say", FAKE_PIP_SAYS=says, FAKE_PIP_TIMES=times)
    assert result.returncode == 1
    text = shown(result)
    # Compared in a list: pytest would diff a 10 MB text for ages.
    assert [piece for piece in (QUOTED_PASSWORD, 'pa"ss', "wo'rd") if piece in text] == []
    assert len(result.stderr) < 16_000
    assert text.splitlines()[-1] == "Error: Error installing dependencies"
    if times == 1:
        assert "ERROR: 401 from https://alice:****@pypi.example.internal/simple" in text.splitlines()
    else:
        assert "bytes of pip's output left out" in text


def test_real_pip_reads_credentials_from_the_private_netrc_only(exe, tmp_path):
    # The index of alpha demands a password with every character that ends a
    # URL part or a netrc token; the one of beta (on "localhost") is known
    # from the user's own ~/.netrc only.
    password = """pa ss"'/#?@:x"""
    wheels = tmp_path / "wheels"
    build_wheels(wheels / "a", [("alpha", ["beta"], None)])
    build_wheels(wheels / "b", [("beta", [], None)])
    home = tmp_path / "home"
    home.mkdir()
    (home / ".netrc").write_text("machine localhost login carol password c4rol\n")
    venv = make_venv(tmp_path / "venv")
    argv_log = tmp_path / "argv.log"
    record_argv(venv, argv_log)
    (tmp_path / "in.txt").write_text("alpha\n")
    netrc_dirs = set(glob.glob(f"{tempfile.gettempdir()}/quorl-netrc-*"))
    with LocalIndex(wheels / "a", auth=("alice", password)) as alpha_index, \
            LocalIndex(wheels / "b", auth=("carol", "c4rol")) as beta_index:
        env = venv.env()
        env.update({"HOME": str(home), "PIP_INDEX_URL": beta_index.url.replace("127.0.0.1", "localhost")})
        url = alpha_index.url.replace("http://", f"http://alice:{quote(password, safe='')}@")
        result = run_bytes(exe, ["resolve", "in.txt", "pinned.txt", "-i", url, "--install"], env, cwd=tmp_path)
    assert result.returncode == 0, shown(result)
    assert (tmp_path / "pinned.txt").read_text() == "alpha==1.0\nbeta==1.0\n"
    assert list(venv.site_packages().glob("alpha-1.0.dist-info"))
    children = argv_log.read_bytes()
    assert children.count(b"--extra-index-url\0" + alpha_index.url.encode() + b"\0") == 2  # resolve, install
    for text in (children.decode(), shown(result)):
        for piece in (password, quote(password, safe=""), quote(password), "pa ss", "pa%20ss"):
            assert piece not in text
    assert set(glob.glob(f"{tempfile.gettempdir()}/quorl-netrc-*")) == netrc_dirs


@pytest.mark.parametrize("args, extra, status", [
    # pip's error lines, passed on after a failed installation
    (["in.txt", "out.txt", "-i", SECRET_URL, "--install"], {"FAKE_PIP": "fail"}, 1),
    # a failed resolver run, with debug lines on
    (["in.txt", "out.txt", "-i", SECRET_URL], {"STANDIN_STATUS": "3"}, 3),
    # a usage error quoting the command line
    (["in.txt", "out.txt", SECRET_URL], {}, 2),
    (["in.txt", "out.txt", "-i", SECRET_URL, "--no-such-option"], {}, 2),
])
def test_index_urls_given_on_the_command_line_stay_hidden(exe, resolve_env, tmp_path, args, extra, status):
    result = resolve(exe, resolve_env, args, STANDIN_COPY=tmp_path / "pinned.txt", **extra)
    assert result.returncode == status, shown(result)
    assert_hidden(result)


def test_credentials_quoted_from_a_pinned_file_stay_hidden(exe, resolve_env, tmp_path):
    pinned = tmp_path / "with-options.txt"
    pinned.write_text(f"numpy==1.19.2\n--extra-index-url {SECRET_URL}\n")
    result = resolve(exe, resolve_env, ["in.txt", "out.txt", "-i", SECRET_URL], STANDIN_COPY=pinned)
    assert result.returncode == 1
    assert_hidden(result)
    assert shown(result).splitlines()[-1] == (
        f"Error: out.txt, line 2: Invalid requirement '--extra-index-url {SHOWN_URL}': "
        "Expected package name at the start of dependency specifier at position 0")


def test_credentials_in_package_names_stay_hidden_in_warnings(exe, tmp_path):
    venv = FakeVenv(tmp_path / "venv")
    result = run_bytes(exe, ["groups", "pins.txt", "-e", SECRET_URL], venv.env(QUORL_LOG_LEVEL="debug"),
                       cwd=tmp_path)
    assert result.returncode == 0
    assert_hidden(result)
    # The name is normalised ("." becomes "-"); the password is gone either way.
    assert "WARNING: Package https://bob:****@pypi-example-internal/repository/pypi-all/simple not found" \
        in shown(result)
