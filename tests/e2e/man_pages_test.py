"""The manual pages in man/: one for every program the build makes, each
formatted by groff without a warning, naming every option the program's
--help lists, and the door's page every QUORLA_ variable the door reads."""
import glob
import os
import re
import subprocess
import unittest

from doorlib import BUILD, ROOT

MAN = os.path.join(ROOT, "man")
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)(?![\w-])")


def programs():
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(BUILD, "quorla*"))
                  if os.path.isfile(p) and os.access(p, os.X_OK))


def page_words(path):
    """The page's source with font changes and escaped hyphens made plain."""
    with open(path) as f:
        text = f.read()
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


class ManPagesTest(unittest.TestCase):
    def test_every_page_formats_without_warnings(self):
        pages = glob.glob(os.path.join(MAN, "*.[15]"))
        self.assertIn(os.path.join(MAN, "quorla.conf.5"), pages)
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                                     capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))

    def test_every_program_has_a_page_with_every_option_of_its_help(self):
        names = programs()
        self.assertIn("quorla", names)
        for name in names:
            with self.subTest(program=name):
                page = os.path.join(MAN, name + ".1")
                self.assertTrue(os.path.exists(page), "no page man/%s.1" % name)
                run = subprocess.run([os.path.join(BUILD, name), "--help"], capture_output=True, text=True,
                                     stdin=subprocess.DEVNULL, timeout=20)
                self.assertEqual(run.returncode, 0, run.stderr)
                options = set(OPTION.findall(run.stdout))
                self.assertTrue(options, run.stdout)
                words = set(OPTION.findall(page_words(page)))
                self.assertEqual(sorted(options - words), [])

    def test_the_door_page_names_every_variable_the_door_reads(self):
        sources = [p for folder in ("host", "launch") for p in glob.glob(os.path.join(ROOT, folder, "*.cpp"))
                   if not p.endswith("_test.cpp")]
        variables = set()
        for path in sources:
            with open(path) as f:
                variables |= set(re.findall(r'"(QUORLA_[A-Z0-9_]*)', f.read()))
        self.assertIn("QUORLA_LOCAL", variables)
        words = page_words(os.path.join(MAN, "quorla.1"))
        # The page names the lines' variables as a range, QUORLA_COM1 to QUORLA_COM8.
        if "QUORLA_COM1" in words and "QUORLA_COM8" in words:
            variables -= {"QUORLA_COM%d" % n for n in range(2, 8)}
        self.assertEqual(sorted(v for v in variables if v not in words), [])


if __name__ == "__main__":
    unittest.main()
