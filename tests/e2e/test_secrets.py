"""Index URLs carry credentials: no line the tool writes (output, warnings,
errors, debug lines, pip's error lines it passes on) shows a password, even
one written with the characters that end a URL's host part."""
import pytest

from fakes import FakeVenv, ResolveEnv, run_bytes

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


def test_default_indexes_from_the_environment_stay_hidden(exe, resolve_env, tmp_path):
    # The default indexes are built from INDEX_USER / INDEX_PASS; pip fails
    # and names every index it was given.
    root = tmp_path / "install" / "runtime"
    root.mkdir(parents=True)
    (root / "requirements_quorl_runtime.txt").write_text("numpy\n")
    result = resolve(exe, resolve_env, ["--install"], INDEX_USER="bob", INDEX_PASS=PASSWORD,
                     QUORL_INSTALL_ROOT=tmp_path / "install", STANDIN_COPY=tmp_path / "pinned.txt", FAKE_PIP="fail")
    assert result.returncode == 1
    assert_hidden(result)
    assert "https://bob:****@" in shown(result)
    assert shown(result).splitlines()[-1] == "Error: Error installing dependencies"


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
