"""Настройки, адреса и единственная страница сайта в одном модуле."""
import os
from pathlib import Path

from django.core.exceptions import ImproperlyConfigured
from django.shortcuts import render
from django.urls import path

BASE_DIR = Path(__file__).resolve().parent

DEBUG = os.environ.get("DJANGO_DEBUG", "0") == "1"

key = os.environ.get("DJANGO_SECRET_KEY")
if not key:
    if not DEBUG:
        raise ImproperlyConfigured("Задайте DJANGO_SECRET_KEY для запуска вне режима разработки.")
    from django.core.management.utils import get_random_secret_key

    key = get_random_secret_key()
SECRET_KEY = key

ALLOWED_HOSTS = [
    host.strip()
    for host in os.environ.get("DJANGO_ALLOWED_HOSTS", "localhost,127.0.0.1").split(",")
    if host.strip()
]

ROOT_URLCONF = "siteapp"
LANGUAGE_CODE = "ru"
TIME_ZONE = "UTC"
USE_TZ = True
INSTALLED_APPS = []

MIDDLEWARE = [
    "django.middleware.security.SecurityMiddleware",
    "django.middleware.common.CommonMiddleware",
    "django.middleware.csrf.CsrfViewMiddleware",
    "django.middleware.clickjacking.XFrameOptionsMiddleware",
]

TEMPLATES = [
    {
        "BACKEND": "django.template.backends.django.DjangoTemplates",
        "DIRS": [BASE_DIR],
        "APP_DIRS": False,
    }
]

DATABASES = {
    "default": {
        "ENGINE": "django.db.backends.sqlite3",
        "NAME": BASE_DIR / "db.sqlite3",
    }
}

WSGI_APPLICATION = "wsgi.application"


def home(request):
    return render(request, "index.html", {"title": "Мой проект"})


urlpatterns = [
    path("", home, name="home"),
]
