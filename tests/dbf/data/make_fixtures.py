#!/usr/bin/python3
"""Writes the small tables that the DBF tests read, with Debian's python3-dbf.

Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import datetime
import os

import dbf

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def db3_people():
    # dBase III with a .dbt memo, code page 852 (language driver 0x64), one deleted record.
    t = dbf.Table(path('db3_people.dbf'),
                  'jmeno C(20); vek N(3,0); plat N(9,2); narozen D; aktivni L; pozn M',
                  dbf_type='db3', codepage='cp852')
    t.open(dbf.READ_WRITE)
    t.append(('Řehoř Šťastný', 42, 12345.5, datetime.date(1981, 2, 28), True,
              'Poznámka: žluťoučký kůň'))
    t.append(('Smazaný', 1, 0, None, False, ''))
    t.append(('Anna', None, None, None, None, 'druhá\r\npoznámka'))
    with t[1] as r:
        dbf.delete(r)
    t.close()


def fox_orders():
    # FoxPro 2 table with an .fpt memo, code page 1250 (language driver 0xC8).
    t = dbf.Table(path('fox_orders.dbf'),
                  'firma C(30); castka N(12,2); datum D; zaplaceno L; popis M',
                  dbf_type='fp', codepage='cp1250')
    t.open(dbf.READ_WRITE)
    t.append(('Žabka s.r.o.', 1500.25, datetime.date(2024, 2, 29), True, 'Dlouhý popis ' * 60))
    t.append(('Ďábel a syn', -3, datetime.date(1999, 12, 31), False, ''))
    t.close()


def vfp_types():
    # Visual FoxPro: integer, currency, double, date-time and a nullable field.
    t = dbf.Table(path('vfp_types.dbf'),
                  'nazev C(10) null; cislo I; cena Y; podil B; kdy T',
                  dbf_type='vfp', codepage='cp1250')
    t.open(dbf.READ_WRITE)
    t.append(('první', 42, 12.5, 3.125, datetime.datetime(2024, 2, 29, 12, 30, 0)))
    t.append((None, -7, -0.0001, -2.5, datetime.datetime(2024, 2, 29, 0, 0, 0)))
    t.close()


if __name__ == '__main__':
    db3_people()
    fox_orders()
    vfp_types()
