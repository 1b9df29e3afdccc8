from django.test import SimpleTestCase
from django.urls import reverse


class HomeTests(SimpleTestCase):
    def test_home_page_renders(self):
        response = self.client.get(reverse("home"))
        self.assertContains(response, "Мой проект")
