"""Channel-details extraction from saved preview pages with BeautifulSoup and lxml.

Does per page what the C++ extraction does (decode as UTF-8, parse, the six fields) and
prints one line per page: "extract <page> <pages per second>".
Usage: extract_bs4.py <folder of saved pages> [seconds per page]
"""
import re
import sys
import time
from pathlib import Path
from urllib.parse import urlsplit

from bs4 import BeautifulSoup, NavigableString, Comment

PAGES = ["channel-verified-durov.html", "group-2023.html", "bot-2021.html", "bot-2019.html"]
BLANKS = re.compile(r"[ \t\n\r\f]+")


def element_text(element):
    parts = []
    for node in element.descendants:
        if isinstance(node, Comment):
            continue
        if isinstance(node, NavigableString):
            if node.parent.name not in ("script", "style"):
                parts.append(str(node))
        elif node.name == "br":
            parts.append(" ")
    return BLANKS.sub(" ", "".join(parts)).strip(" \t\n\r\f")


def combined_text(soup, selector):
    return " ".join(text for text in (element_text(e) for e in soup.select(selector)) if text)


def extract(page_bytes, link):
    soup = BeautifulSoup(page_bytes.decode("utf-8"), "lxml")
    title = combined_text(soup, "div.tgme_page_title")
    info = {
        "title": title,
        "members": combined_text(soup, "div.tgme_page_extra"),
        "description": combined_text(soup, "div.tgme_page_description"),
        "imageUrl": next((e["src"] for e in soup.select("img.tgme_page_photo_image") if e.has_attr("src")), ""),
        "isVerified": not soup.select(".verified-icon"),
        "username": urlsplit(link).path.rstrip("/").rsplit("/", 1)[-1],
    }
    return info if title else None


def main():
    folder = Path(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    for name in PAGES:
        page = (folder / name).read_bytes()
        if extract(page, "https://t.me/channel") is None:
            sys.exit(f"extraction failed on {name}")
        count = 0
        start = time.perf_counter()
        while time.perf_counter() - start < seconds:
            extract(page, "https://t.me/channel")
            count += 1
        elapsed = time.perf_counter() - start
        print(f"extract {name} {count / elapsed:.0f}")


if __name__ == "__main__":
    main()
