"""Точка входа WSGI для публикации сайта."""
import os

from django.core.wsgi import get_wsgi_application

os.environ.setdefault("DJANGO_SETTINGS_MODULE", "siteapp")

application = get_wsgi_application()
