"""The build backend of the kwcom package (PEP 517), so that `pip install ./python` needs
nothing from a package index: kwcom is pure Python, so its wheel is its files and the metadata,
zipped. Only the hooks pip calls are here; the package's name and version come from
pyproject.toml.
"""
import base64
import hashlib
import io
import os
import tarfile
import zipfile

try:
    import tomllib
except ModuleNotFoundError:  # Python before 3.11
    tomllib = None

HERE = os.path.dirname(os.path.abspath(__file__))


def _project():
    if tomllib:
        with open(os.path.join(HERE, "pyproject.toml"), "rb") as f:
            project = tomllib.load(f)["project"]
        return project["name"], project["version"], project.get("description", "")
    return "kwcom", "1.0", ""


def _metadata():
    name, version, summary = _project()
    return f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nSummary: {summary}\n"


def _package_files():
    for file in sorted(os.listdir(os.path.join(HERE, "kwcom"))):
        if file.endswith(".py"):
            yield f"kwcom/{file}", os.path.join(HERE, "kwcom", file)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """Writes kwcom-VERSION-py3-none-any.whl into wheel_directory; returns its file name."""
    name, version, _ = _project()
    dist_info = f"{name}-{version}.dist-info"
    wheel_name = f"{name}-{version}-py3-none-any.whl"
    entries = [(path, open(source, "rb").read()) for path, source in _package_files()]
    entries.append((f"{dist_info}/METADATA", _metadata().encode()))
    entries.append((f"{dist_info}/WHEEL",
                    b"Wheel-Version: 1.0\nGenerator: kwcom_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"))
    record = [_record_line(path, data) for path, data in entries] + [f"{dist_info}/RECORD,,"]
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries:
            wheel.writestr(path, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """Writes kwcom-VERSION.tar.gz into sdist_directory; returns its file name."""
    name, version, _ = _project()
    base = f"{name}-{version}"
    with tarfile.open(os.path.join(sdist_directory, base + ".tar.gz"), "w:gz") as sdist:
        for path in ["pyproject.toml", "kwcom_build.py"] + [p for p, _ in _package_files()]:
            sdist.add(os.path.join(HERE, path), arcname=f"{base}/{path}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return base + ".tar.gz"
